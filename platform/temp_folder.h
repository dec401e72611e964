// The user's temporary folder and private folders inside it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// $TMPDIR (an empty value counts as unset) without a trailing separator, else
// UserRuntimeFolder().
std::wstring UserTempFolder();

// The user's private runtime folder, the first of these that is usable:
// - $XDG_RUNTIME_DIR, when it is a real folder of ours that nobody else can enter or
//   change (after su it still names the first user's folder, or one that is gone);
// - /tmp/quorvane-<uid>, created private (0700) or accepted when it is our own real folder;
// - ${XDG_CACHE_HOME:-$HOME/.cache}/quorvane-<uid>, created the same way, when another
//   account took the name in /tmp first: nobody else can take this one, so the user's
//   installers still find each other's files;
// - as a last resort a fresh /tmp/quorvane-<uid>.XXXXXX, made once per process and left
//   behind at exit like the others (it is private, and /tmp is cleaned by the system).
// "" only when not even that can be created.
std::wstring UserRuntimeFolder();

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
