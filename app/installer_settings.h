// The one settings record of the process: compiled defaults, then the configuration file
// beside the executable, then the command line.
//
// It is built during static initialisation and finished by start-up; after that it is only
// read (start-up may clear `CurlReady`, the window stores the applied `Language`).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analytics/installer/analytics_options.h"
#include "app/os_version.h"
#include "install/pipeline_options.h"

inline constexpr wchar_t kConfigFileName[] = L"KeltoriInstallerConfig.ini";
inline constexpr wchar_t kConfigSection[] = L"Install";
inline constexpr wchar_t kDefaultDownloadUrl[] = L"http://download.quorvane.example/software/579";

class InstallerSettings {
 public:
  // The process-wide record; the first call loads the file beside the running executable.
  static InstallerSettings& Instance();

  // Compiled defaults only.
  InstallerSettings();

  // Reads the configuration file that lies beside `exePath` (when it exists).
  void LoadSettings(const std::wstring& exePath);
  // Applies the switches; `elements` are the command-line elements, program path first.
  void ParseCommandLine(const std::vector<std::wstring>& elements);
  void SetDownloadUrl(const std::wstring& url);
  std::wstring GetAbValue() const { return AbValue; }

  // What the lower layers are handed: they read no settings of their own.
  PipelineOptions Pipeline() const;
  AnalyticsOptions Analytics() const;

  std::wstring AppName = L"Quorvane";
  std::wstring AppVersion = L"1.7.9";
  std::wstring ExeFileName = L"NULL";
  std::wstring DlAppNameSuffix = L".downloader";
  std::wstring DlAppVersion;
  std::wstring InstCmd;
  std::wstring DownloadUrl;
  int32_t DownloadType = 1;
  bool IsCheckNet = false;
  bool IsEnableAppAnalytics = true;
  // The analytics collector's address; empty: nothing is uploaded.
  std::wstring AnalyticsServerUrl;
  // The user agreement's address, opened by the window's agreement link; empty: none.
  std::wstring AgreementUrl;
  // The publisher's minisign public key line, or two separated by a comma; empty: packages
  // are not asked for a signature. Public data, not a secret.
  std::wstring PublicKey;
  double DownloadScale = 0.7;
  bool CurlReady = true;
  std::wstring AbValue = L"IN";
  int32_t Language = -1;
  bool InstallNew = false;
  // The unattended install: "-silent=true" installs without a window, into "-installdir"
  // when given.
  bool Silent = false;
  std::wstring InstallDir;
};

// Replaces every "${ROUTE}" in `url` with the download route of the operating system:
// "download_silent_xp" on the XP family, "download_silent" everywhere else.
std::wstring ApplyRoute(const std::wstring& url, const OsVersionName& os);
std::wstring ApplyRoute(const std::wstring& url);
