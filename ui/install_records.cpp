#include "ui/install_records.h"

#include <cerrno>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/ini_file.h"
#include "platform/known_folders.h"
#include "platform/module_path.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "platform/user_registry.h"
#include "ui/install_dir_rules.h"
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

// One value into an INI file; a failure is logged with the file, never skipped silently.
bool WriteProfile(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                  std::wstring_view value,
                  platform::LinkAtName link = platform::LinkAtName::kFollow) {
  if (platform::WritePrivateProfileString(file, section, key, value, link))
    return true;
  int error = errno;
  KT_LOG(L"InstallRecords::WriteInstallInfo", __LINE__,
         L"cannot write [%ls] %ls to %ls: errno %d\r\n", section, key, file.c_str(), error);
  return false;
}

// set.ini lies in the installation folder: a link planted at its name is replaced, so the
// write never lands in the link's target.
bool WriteSetIni(const std::wstring& setIni, const wchar_t* key, std::wstring_view value) {
  return WriteProfile(setIni, L"Install", key, value, platform::LinkAtName::kReplace);
}

// Writes a registry value, or deletes it when there is none; a failure is logged with the
// file, on behalf of `caller`.
bool StoreRecordValue(const wchar_t* caller, const wchar_t* name,
                      std::optional<std::wstring_view> value) {
  bool stored = value ? platform::WriteUserRegistryValue(kInstallRecordKey, name, *value)
                      : platform::DeleteUserRegistryValue(kInstallRecordKey, name);
  if (stored)
    return true;
  int error = errno;
  std::wstring file = platform::UserRegistryFile();
  KT_LOG(caller, __LINE__, L"cannot %ls %ls in %ls: errno %d\r\n", value ? L"write" : L"delete",
         name, file.c_str(), error);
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

// "KTAnalyticsIni" in set.ini and the time stamp in the analytics INI; false when the
// analytics folder cannot be created or a write fails.
bool WriteAnalyticsInfo(const std::wstring& setIni) {
  std::wstring folder = GetAnalyticsDataDir();
  if (!Utils::CreateDirectoryTree(folder)) {
    int error = errno;
    KT_LOG(L"InstallRecords::WriteInstallInfo", __LINE__, L"cannot create %ls: errno %d\r\n",
           folder.c_str(), error);
    return false;
  }
  std::wstring analyticsIni = platform::JoinPath(folder, kAnalyticsIniFileName);
  bool linked = WriteSetIni(setIni, L"KTAnalyticsIni", analyticsIni);
  bool stamped = WriteProfile(analyticsIni, L"Init", L"UpdateTime", UpdateTimeText());
  return linked && stamped;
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
  constexpr wchar_t kCaller[] = L"InstallRecords::ForgetRemovedInstallation";
  bool forgotten = StoreRecordValue(kCaller, kInstallPathValue, std::nullopt);
  forgotten = StoreRecordValue(kCaller, kUninstallerValue, std::nullopt) && forgotten;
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
  constexpr wchar_t kCaller[] = L"InstallRecords::WriteInstallRecord";
  bool stored = StoreRecordValue(kCaller, kInstallPathValue, installDir);
  std::wstring entry(uninstallEntry);
  if (entry.empty())
    entry = platform::JoinPath(installDir, kUninstallerFileName);
  std::optional<std::wstring_view> uninstaller;
  if (IsRegularFile(entry))
    uninstaller = entry;
  return StoreRecordValue(kCaller, kUninstallerValue, uninstaller) && stored;
}

InstallInfoResult InstallRecords::WriteInstallInfo(std::wstring_view installDir) const {
  InstallInfoResult result;
  if (installDir.empty())
    return result;
  std::wstring setIni = platform::JoinPath(installDir, kSetIniFileName);
  std::wstring appStore = platform::FileNameOf(platform::ModuleFilePath());
  bool store = WriteSetIni(setIni, L"APPStore", appStore);
  bool name = WriteSetIni(setIni, L"AppName", kAppName);
  bool device = WriteSetIni(setIni, L"DeviceID", Utils::NewGuidString());
  result.setIniWritten = store && name && device;
  result.analyticsWritten = WriteAnalyticsInfo(setIni);
  return result;
}
