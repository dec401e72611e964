// The current user's registry, kept as one INI-format file,
// ${XDG_CONFIG_HOME:-$HOME/.config}/KelToriSoft/registry.ini: a section per key path (for
// example [Software\KelToriSoft\Quorvane]) and a line per string value. Key paths and value
// names match without regard to case, as in the registry. Values are stored in double
// quotes, so leading and trailing spaces and quote characters read back unchanged; a value
// holding a line break cannot be stored. Writes are atomic (ini_file.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The file that holds the registry; "" when there is no home folder.
std::wstring UserRegistryFile();

// The value, or std::nullopt when the key or the value does not exist.
std::optional<std::wstring> ReadUserRegistryValue(std::wstring_view keyPath,
                                                  std::wstring_view name);

// Creates the key (and the file with its folders, 0700) when missing. False when the value
// could not be stored.
bool WriteUserRegistryValue(std::wstring_view keyPath, std::wstring_view name,
                            std::wstring_view value);

// Writes (or, for a missing value, deletes) several values of the key in one replace of the
// file: all of them are stored or none. Creates the key and the file as
// WriteUserRegistryValue does, but not for deletions alone.
struct UserRegistryChange {
  std::wstring name;
  std::optional<std::wstring> value;
};
bool WriteUserRegistryValues(std::wstring_view keyPath,
                             const std::vector<UserRegistryChange>& changes);

// Removing what does not exist succeeds.
bool DeleteUserRegistryValue(std::wstring_view keyPath, std::wstring_view name);
bool DeleteUserRegistryKey(std::wstring_view keyPath);

}  // namespace platform
