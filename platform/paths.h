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

// Copies a file with its permission bits, replacing `to` when it exists.
bool CopyFileOver(std::wstring_view from, std::wstring_view to);

// Removes a file; false when it could not be removed (a missing file included).
bool DeleteFile(std::wstring_view path);

// Makes a file readable, writable and executable by its owner alone (0700). Refused (false)
// unless the name is a regular file itself (not a link), owned by the effective user and
// with no other name (hard link) through which someone else could have placed it: a file
// about to be run must be the one this process wrote.
bool MakeOwnerExecutable(std::wstring_view path);

}  // namespace platform
