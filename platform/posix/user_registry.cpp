/*
 * Keeps per-user settings in an INI file in a vendor folder under the configuration home. Reads go
 * straight to the profile reader. Writes quote each value and hand all changes for one key to
 * WritePrivateProfileValues, creating folders only when something is actually written. Deletions
 * treat a missing file as already done.
 */
#include "platform/user_registry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/ini_file.h"
#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"

namespace platform {

namespace {

constexpr std::wstring_view kVendorFolder = L"KelToriSoft";
constexpr std::wstring_view kFileName = L"registry.ini";

// Creates the folder and every missing parent, private to the user like the rest of the
// configuration home.
bool CreateFolders(const std::wstring& folder) {
  std::string path = NativePath(folder);
  // Starts past the leading slash, so "/" is never made: "/home/u/a/b" makes /home, /home/u,
  // /home/u/a, then the whole path, which the last round takes with slash at npos.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    // EEXIST is accepted, and an existing folder keeps its mode.
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
    if (slash == std::string::npos)
      break;
  }
  // EEXIST is also returned for a file of that name, so the result is checked.
  return IsDirectory(folder);
}

}  // namespace

std::wstring UserRegistryFile() {
  std::wstring configHome = ConfigHomeFolder();
  if (configHome.empty())
    return L"";
  return JoinPath(JoinPath(configHome, kVendorFolder), kFileName);
}

std::optional<std::wstring> ReadUserRegistryValue(std::wstring_view keyPath,
                                                  std::wstring_view name) {
  std::wstring file = UserRegistryFile();
  if (file.empty())
    return std::nullopt;
  return ReadPrivateProfileValue(file, keyPath, name);
}

bool WriteUserRegistryValue(std::wstring_view keyPath, std::wstring_view name,
                            std::wstring_view value) {
  return WriteUserRegistryValues(keyPath, {{std::wstring(name), std::wstring(value)}});
}

bool WriteUserRegistryValues(std::wstring_view keyPath,
                             const std::vector<UserRegistryChange>& changes) {
  std::wstring file = UserRegistryFile();
  if (file.empty())
    return false;
  // A change without a value removes its name.
  bool writes = std::any_of(changes.begin(), changes.end(),
                            [](const UserRegistryChange& change) { return change.value; });
  // With only removals and no file there is nothing to remove, and no folder or file is created.
  if (!writes && !PathExists(file))
    return true;
  if (writes && !CreateFolders(FolderOf(file)))
    return false;
  std::vector<ProfileChange> profileChanges;
  for (const UserRegistryChange& change : changes) {
    std::optional<std::wstring> quoted;
    // The quotes are taken off again by the reader, together with nothing else.
    if (change.value)
      quoted = L"\"" + *change.value + L"\"";
    profileChanges.push_back({std::wstring(keyPath), change.name, std::move(quoted)});
  }
  return WritePrivateProfileValues(file, profileChanges);
}

bool DeleteUserRegistryValue(std::wstring_view keyPath, std::wstring_view name) {
  std::wstring file = UserRegistryFile();
  if (file.empty() || !PathExists(file))
    return true;
  // A missing file means the value is already gone.
  return WritePrivateProfileString(file, keyPath, name, std::nullopt);
}

bool DeleteUserRegistryKey(std::wstring_view keyPath) {
  std::wstring file = UserRegistryFile();
  if (file.empty() || !PathExists(file))
    return true;
  // No name and no value is the profile form for removing the key's section with all its values.
  return WritePrivateProfileString(file, keyPath, std::nullopt, std::nullopt);
}

}  // namespace platform
