/*
 * Builds the settings record in layers: the constructor's defaults, then keys from the
 * configuration file beside the executable, then command-line switches, each layer overriding only
 * what it names. Instance loads the file once, on its first call; start-up applies the command
 * line separately. Pipeline and Analytics copy fields into option records for other layers, and
 * every download URL passes through ApplyRoute.
 */
#include "app/installer_settings.h"

#include <limits>

#include "app/command_line_args.h"
#include "platform/ini_file.h"
#include "platform/module_path.h"
#include "platform/number_text.h"
#include "platform/paths.h"
#include "platform/win_defs.h"

namespace {

constexpr wchar_t kRoutePlaceholder[] = L"${ROUTE}";

std::wstring ReadText(const std::wstring& file, const wchar_t* key, const wchar_t* fallback) {
  return platform::GetPrivateProfileString(file, kConfigSection, key, fallback, platform::kMaxPath);
}

bool ReadBool(const std::wstring& file, const wchar_t* key) {
  // A missing key counts as true; any present value other than exactly "true", such as "True" or
  // "1", counts as false.
  return ReadText(file, key, L"true") == L"true";
}

}  // namespace

InstallerSettings& InstallerSettings::Instance() {
  static InstallerSettings settings = [] {
    InstallerSettings loaded;
    loaded.LoadSettings(platform::ModuleFilePath());
    return loaded;
  }();
  return settings;
}

InstallerSettings::InstallerSettings() {
  SetDownloadUrl(kDefaultDownloadUrl);
}

void InstallerSettings::LoadSettings(const std::wstring& exePath) {
  ExeFileName = platform::FileNameOf(exePath);
  std::wstring file = platform::JoinPath(platform::FolderOf(exePath), kConfigFileName);
  if (platform::PathExists(file)) {
    SetDownloadUrl(ReadText(file, L"DownloadUrl", kDefaultDownloadUrl));
    DownloadType = platform::GetPrivateProfileInt(file, kConfigSection, L"DownloadType", 1);
    IsCheckNet = ReadBool(file, L"IsCheckNet");
    IsEnableAppAnalytics = ReadBool(file, L"IsEnableAppAnalytics");
    AnalyticsServerUrl = ReadText(file, L"AnalyticsServerUrl", L"");
    AgreementUrl = ReadText(file, L"AgreementUrl", L"");
    DlAppNameSuffix = ReadText(file, L"DlAppNameSuffix", L".downloader");
    DlAppVersion = ReadText(file, L"m_DlAppVersion", L"");
    // An unparsable value gives 0.0, not the 0.7 default; a missing key parses the fallback "0.7".
    DownloadScale =
        platform::ParseLeadingDouble(ReadText(file, L"DownloadScale", L"0.7")).value_or(0.0);
    InstCmd = ReadText(file, L"InstCmd", L"");
    PublicKey = ReadText(file, L"PublicKey", L"");
  }
  // These are set even when no file exists, overwriting any earlier change.
  AppName = L"Quorvane";
  AppVersion = L"1.7.9";
}

void InstallerSettings::ParseCommandLine(const std::vector<std::wstring>& elements) {
  CommandLineArgs args(elements);
  if (args.Has(L"-downloadurl"))
    SetDownloadUrl(args.GetString(L"-downloadurl"));
  if (args.Has(L"-downloadtype"))
    DownloadType = args.GetInt(L"-downloadtype", 0);
  if (args.Has(L"-downloadscale")) {
    DownloadScale = args.GetDouble(L"-downloadscale", std::numeric_limits<double>::quiet_NaN());
  }
  if (args.Has(L"-ischecknet"))
    IsCheckNet = args.GetBool(L"-ischecknet");
  if (args.Has(L"-isenableappanalytics")) {
    IsEnableAppAnalytics = args.GetBool(L"-isenableappanalytics");
  }
  if (args.Has(L"-dlappnamesuffix"))
    DlAppNameSuffix = args.GetString(L"-dlappnamesuffix");
  if (args.Has(L"-dlappversion"))
    DlAppVersion = args.GetString(L"-dlappversion");
  if (args.Has(L"-instcmd"))
    InstCmd = args.GetString(L"-instcmd");
  if (args.Has(L"-language"))
    Language = args.GetInt(L"-language", 0);
  if (args.Has(L"-insnew"))
    InstallNew = args.GetBool(L"-insnew");
  if (args.Has(L"-publickey"))
    PublicKey = args.GetString(L"-publickey");
  if (args.Has(L"-silent"))
    Silent = args.GetBool(L"-silent");
  if (args.Has(L"-installdir"))
    InstallDir = args.GetString(L"-installdir");
}

void InstallerSettings::SetDownloadUrl(const std::wstring& url) {
  DownloadUrl = ApplyRoute(url);
}

PipelineOptions InstallerSettings::Pipeline() const {
  PipelineOptions options;
  options.download.type = DownloadType;
  options.download.httpLibraryReady = CurlReady;
  options.waitForProductToQuit = InstallNew;
  options.packageSwitches = InstCmd;
  options.publicKeys = PublicKey;
  return options;
}

AnalyticsOptions InstallerSettings::Analytics() const {
  AnalyticsOptions options;
  options.enabled = IsEnableAppAnalytics;
  options.appName = AppName + DlAppNameSuffix;
  options.appVersion = AppVersion;
  options.appStore = ExeFileName;
  options.dlAppId = AppName;
  options.dlAppVersion = DlAppVersion;
  options.serverUrl = AnalyticsServerUrl;
  return options;
}

std::wstring ApplyRoute(const std::wstring& url, const OsVersionName& os) {
  if (url.find(kRoutePlaceholder) == std::wstring::npos)
    return url;
  std::wstring route =
      os.version.find(L"XP") != std::wstring::npos ? L"download_silent_xp" : L"download_silent";
  std::wstring result = url;
  // Each search starts again from the beginning; no route contains "${ROUTE}", so the loop ends
  // after one replacement per placeholder.
  for (size_t at = result.find(kRoutePlaceholder); at != std::wstring::npos;
       at = result.find(kRoutePlaceholder)) {
    // std::size counts the terminating null, hence the -1, so 8 characters are replaced.
    result.replace(at, std::size(kRoutePlaceholder) - 1, route);
  }
  return result;
}

std::wstring ApplyRoute(const std::wstring& url) {
  // Checking first skips the operating-system query for URLs without a placeholder.
  if (url.find(kRoutePlaceholder) == std::wstring::npos)
    return url;
  return ApplyRoute(url, GetOsVersionName());
}
