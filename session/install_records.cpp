#include "session/install_records.h"

#include <cerrno>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/ini_file.h"
#include "platform/known_folders.h"
#include "platform/module_path.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "platform/user_registry.h"
#include "session/install_dir_rules.h"
#include "utils/debug_log.h"
#include "utils/folders.h"
#include "utils/guid.h"
#include "utils/process_helpers.h"

namespace {

constexpr wchar_t kInstallPathValue[] = L"InstallPath";
constexpr wchar_t kUninstallerValue[] = L"UnInstallEp";
constexpr wchar_t kUninstallerFileName[] = L"uninst.ep";
constexpr wchar_t kSetIniFileName[] = L"set.ini";
constexpr wchar_t kAnalyticsIniFileName[] = L"KTAnalytics.ini";
constexpr wchar_t kAppName[] = L"Quorvane";

// Reads one registry value. Data stored with one or more terminating nulls reads the same
// as data stored without, as when the value is read into a zeroed buffer.
std::wstring ReadRecordValue(const wchar_t* name) {
  std::optional<std::wstring> value = platform::ReadUserRegistryValue(kInstallRecordKey, name);
  if (!value)
    return L"";
  return value->substr(0, value->find(L'\0'));
}

// A recorded path may be used only when it is absolute and holds nothing that could change
// how a command line made from it splits (a double quote) or what it names (control
// characters).
bool IsUsableRecordedPath(std::wstring_view path) {
  if (path.empty() || path.front() != L'/')
    return false;
  for (wchar_t c : path) {
    if (c == L'"' || c < 0x20 || c == 0x7f)
      return false;
  }
  return true;
}

// The recorded path, or "" (logged) when it may not be used.
std::wstring ReadRecordedPath(const wchar_t* name) {
  std::wstring path = ReadRecordValue(name);
  if (path.empty() || IsUsableRecordedPath(path))
    return path;
  KT_LOG(L"InstallRecords::ReadInstallRecord", __LINE__, L"ignored %ls=%ls\r\n", name,
         path.c_str());
  return L"";
}

bool IsRegularFile(std::wstring_view path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(platform::NativePath(path), error);
}

// Values into one INI file in one replace; a failure is logged with the file, never
// skipped silently.
bool WriteProfile(const std::wstring& file, const std::vector<platform::ProfileChange>& changes,
                  platform::LinkAtName link = platform::LinkAtName::kFollow) {
  if (platform::WritePrivateProfileValues(file, changes, link))
    return true;
  int error = errno;
  std::wstring keys;
  for (const platform::ProfileChange& change : changes)
    keys += L"[" + change.section + L"] " + change.key.value_or(L"") + L" ";
  KT_LOG(L"InstallRecords::WriteInstallInfo", __LINE__, L"cannot write %lsto %ls: errno %d\r\n",
         keys.c_str(), file.c_str(), error);
  return false;
}

// Writes the registry values, or deletes those without one, in one replace; a failure is
// logged with the file, on behalf of `caller`.
bool StoreRecordValues(const wchar_t* caller,
                       const std::vector<platform::UserRegistryChange>& changes) {
  if (platform::WriteUserRegistryValues(kInstallRecordKey, changes))
    return true;
  int error = errno;
  std::wstring names;
  for (const platform::UserRegistryChange& change : changes)
    names += (change.value ? L"write " : L"delete ") + change.name + L" ";
  std::wstring file = platform::UserRegistryFile();
  KT_LOG(caller, __LINE__, L"cannot %lsin %ls: errno %d\r\n", names.c_str(), file.c_str(), error);
  return false;
}

// The local time as the analytics INI records it.
std::wstring UpdateTimeText() {
  Utils::LogTime now = Utils::LocalLogTime();
  wchar_t text[64];
  std::swprintf(text, 64, L"%d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  return text;
}

// The analytics data folder, created when missing; "" (logged) when it cannot be.
std::wstring AnalyticsFolder() {
  std::wstring folder = GetAnalyticsDataDir();
  if (Utils::CreateDirectoryTree(folder))
    return folder;
  int error = errno;
  KT_LOG(L"InstallRecords::WriteInstallInfo", __LINE__, L"cannot create %ls: errno %d\r\n",
         folder.c_str(), error);
  return L"";
}

}  // namespace

void InstallRecords::ReadInstallRecord() {
  existingInstallDir_ = ReadRecordedPath(kInstallPathValue);
  existingUninstaller_ = existingInstallDir_.empty() ? L"" : ReadRecordedPath(kUninstallerValue);
  if (existingUninstaller_.empty() && !existingInstallDir_.empty())
    existingUninstaller_ = platform::JoinPath(existingInstallDir_, kUninstallerFileName);
}

bool InstallRecords::ForgetRemovedInstallation() {
  ReadInstallRecord();
  if (existingInstallDir_.empty() || IsRegularFile(existingUninstaller_))
    return true;
  bool forgotten =
      StoreRecordValues(L"InstallRecords::ForgetRemovedInstallation",
                        {{kInstallPathValue, std::nullopt}, {kUninstallerValue, std::nullopt}});
  ReadInstallRecord();
  return forgotten;
}

bool InstallRecords::HasExistingInstall() const {
  return !existingInstallDir_.empty() && platform::IsDirectory(existingInstallDir_);
}

std::wstring InstallRecords::GetDefaultInstallDir() {
  std::wstring consoleUser;
  consoleUserIsAdmin_ =
      Utils::GetConsoleUserName(consoleUser) && Utils::IsAdminAccount(consoleUser);
  processIsAdmin_ = Utils::IsProcessAdmin();
  DefaultDirFacts facts;
  facts.existingInstallDir = existingInstallDir_;
  facts.existingUninstallerIsFile = IsRegularFile(existingUninstaller_);
  facts.consoleUserIsAdmin = consoleUserIsAdmin_;
  facts.processIsAdmin = processIsAdmin_;
  facts.appDataFolder = platform::AppDataFolder();
  facts.programFilesFolder = platform::ProgramFilesFolder();
  return ChooseDefaultInstallDir(facts);
}

bool InstallRecords::IsDefaultInstallDir(std::wstring_view path) {
  return IsSameFolder(GetDefaultInstallDir(), path);
}

std::wstring InstallRecords::GetCustomInstallDir(std::wstring_view typedText) {
  return CustomInstallDir(typedText, GetDefaultInstallDir());
}

bool InstallRecords::KeepsPreviousVersion(std::wstring_view path) const {
  if (!IsSameFolder(existingInstallDir_, path))
    return false;
  // The recorded folder is the same folder; its text has no typed backslashes to trip on.
  std::wstring setIni = platform::JoinPath(existingInstallDir_, kSetIniFileName);
  return platform::GetPrivateProfileString(setIni, L"Uninstall", L"IsOverride", L"true", 20) ==
         L"false";
}

std::wstring InstallRecords::OldUninstallerFor(std::wstring_view path) const {
  if (KeepsPreviousVersion(path) || !IsRegularFile(existingUninstaller_))
    return L"";
  return existingUninstaller_;
}

bool InstallRecords::WriteInstallRecord(std::wstring_view installDir,
                                        std::wstring_view uninstallEntry) const {
  if (installDir.empty())
    return false;
  std::wstring entry(uninstallEntry);
  if (entry.empty())
    entry = platform::JoinPath(installDir, kUninstallerFileName);
  std::optional<std::wstring> uninstaller;
  if (IsRegularFile(entry))
    uninstaller = entry;
  return StoreRecordValues(
      L"InstallRecords::WriteInstallRecord",
      {{kInstallPathValue, std::wstring(installDir)}, {kUninstallerValue, std::move(uninstaller)}});
}

InstallInfoResult InstallRecords::WriteInstallInfo(std::wstring_view installDir) {
  InstallInfoResult result;
  if (installDir.empty())
    return result;
  if (infoFolder_ != installDir) {
    infoFolder_ = installDir;
    infoDeviceId_ = Utils::NewGuidString();
    infoUpdateTime_ = UpdateTimeText();
  }
  std::wstring setIni = platform::JoinPath(installDir, kSetIniFileName);
  std::wstring appStore = platform::FileNameOf(platform::ModuleFilePath());
  std::vector<platform::ProfileChange> setIniChanges = {
      {L"Install", L"APPStore", appStore},
      {L"Install", L"AppName", kAppName},
      {L"Install", L"DeviceID", infoDeviceId_},
  };
  std::wstring analyticsFolder = AnalyticsFolder();
  std::wstring analyticsIni;
  if (!analyticsFolder.empty()) {
    analyticsIni = platform::JoinPath(analyticsFolder, kAnalyticsIniFileName);
    setIniChanges.push_back({L"Install", L"KTAnalyticsIni", analyticsIni});
  }
  // set.ini lies in the installation folder: a link planted at its name is replaced, so the
  // write never lands in the link's target.
  result.setIniWritten = WriteProfile(setIni, setIniChanges, platform::LinkAtName::kReplace);
  if (!analyticsIni.empty()) {
    bool stamped = WriteProfile(analyticsIni, {{L"Init", L"UpdateTime", infoUpdateTime_}});
    result.analyticsWritten = result.setIniWritten && stamped;
  }
  return result;
}
