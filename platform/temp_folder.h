// The user's temporary folder and private folders inside it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// $TMPDIR, else $XDG_RUNTIME_DIR, else /tmp (empty values count as unset), without a
// trailing separator.
std::wstring UserTempFolder();

// Creates one folder level with mode 0700 (its parent must exist) or accepts an existing
// one, and succeeds only when the folder is a real folder, not a link, owned by the
// effective user. The check is made on the opened folder itself, so nothing can be swapped
// in between check and use. An accepted folder that others could read or write is narrowed
// to 0700: it is the user's own, and its content is trusted later.
bool CreatePrivateFolder(std::wstring_view path);

// Creates a folder with a fresh random name, `prefix` followed by six characters, mode
// 0700, so nobody can have taken the name before us. The full path, or "" when it could
// not be created.
std::wstring CreateFreshPrivateFolder(std::wstring_view prefix);

}  // namespace platform
