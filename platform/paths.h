// Path helpers. Paths are wide strings; on Linux they are joined with "/", but a path the
// user typed may use "\\" as well, so splitting treats both as separators.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline bool IsPathSeparator(wchar_t c) {
  return c == L'/' || c == L'\\';
}

// a + "/" + b, with no doubled separator where they meet. An empty part yields the other.
std::wstring JoinPath(std::wstring_view a, std::wstring_view b);

// The part after the last separator ("" when the path ends in one).
std::wstring FileNameOf(std::wstring_view path);

// The part before the last separator: "" when there is none, "/" for a file in the root.
std::wstring FolderOf(std::wstring_view path);

// Whether something (file, folder, or the target of a link) exists at the path.
bool PathExists(std::wstring_view path);
bool IsDirectory(std::wstring_view path);

// Creates one folder (0777 less the umask); its parent must exist. False when it was not
// created, errno telling why (EEXIST when something is already there).
bool CreateFolder(std::wstring_view path);

}  // namespace platform
