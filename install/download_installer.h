// The install pipeline: removes an older version (when one is recorded), downloads the
// package, runs it, and passes every stage report to the owner's callback before reacting
// to it itself.
//
//   [uninstall -> 5003 ->] download -> 1003 -> install -> 2003 / 2004
//
// Init and Start run on the owner's thread; the stages run on the workers' threads, one
// stage at a time.
#pragma once

#include <memory>
#include <string>

#include "download/downloader.h"
#include "install/installer_runner.h"
#include "install/uninstaller_runner.h"

class CDownloadInstaller {
 public:
  CDownloadInstaller(StageCallback callback, std::wstring url, std::wstring oldUninstallerPath,
                     std::wstring installDir, bool desktopShortcut, bool quickLaunch,
                     bool adminAccount);
  CDownloadInstaller(const CDownloadInstaller&) = delete;
  CDownloadInstaller& operator=(const CDownloadInstaller&) = delete;
  // Stops the stages in the order that keeps every running worker away from a released
  // object: the uninstaller (which may start the download), the downloader (which may
  // start the package), then the package runner.
  ~CDownloadInstaller();

  // The choices of one install request. `existingInstallDir` is not used by the pipeline.
  void Init(std::wstring url, std::wstring existingInstallDir, std::wstring oldUninstallerPath,
            std::wstring installDir, bool desktopShortcut, bool quickLaunch, bool adminAccount,
            bool processAdmin, std::wstring installLanguage);

  // Starts (or restarts) the pipeline; returns once the first stage is under way. With the
  // setting InstallNew and an old version to remove, it first waits for the product to end.
  void Start();

  // Where the package is downloaded: <install folder>/__Package_Quorvane.exe
  std::wstring GetPackagePath() const;

  // The package file deleted by the last cleanup (shared by every pipeline of the process).
  static std::wstring LastCleanedPackage();

 private:
  void OnDownloadStage(int code, double value, const std::wstring& text);
  void OnUninstallStage(int code, double value, const std::wstring& text);
  void OnInstallStage(int code, double value, const std::wstring& text);
  void StartUninstaller();
  void CleanupPackage();

  StageCallback stageCallback_;
  std::wstring url_;
  std::wstring oldUninstallerPath_;
  std::wstring installDir_;
  std::wstring packageFile_;
  std::wstring installLanguage_;
  bool desktopShortcut_;
  bool quickLaunch_;
  bool adminAccount_;
  bool processAdmin_ = false;

  // Declared in the reverse of the order they are released in.
  std::unique_ptr<CInstaller> packageRunner_;
  std::unique_ptr<CDownloader> downloader_;
  std::unique_ptr<UnInstaller> uninstallRunner_;
};
