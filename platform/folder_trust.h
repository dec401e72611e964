// Whether other accounts on this machine could change what the installer puts into a
// folder: replace a checked file, or plant a link that redirects a write.
#pragma once

#include <string_view>

namespace platform {

// True when no other account can change `folder` or what lies in it. The folder (when it
// exists) and every existing folder above it must be owned by the effective user or by
// root, and none may be writable by group or others, with two exceptions: a sticky folder
// above the folder (like /tmp), since everything below it must be ours or root's anyway and
// only its owner can rename or remove that, and group write where the group is the owner's
// private group (named after the owner, no other member listed, no access ACL).
// The path is walked from "/" without letting the system follow a link: a link on the way
// must be owned by the effective user or by root, and its target is then walked by the
// same rule (at most 40 links). Missing components are what the installer will create
// itself; the caller checks again once they exist. False for an empty or relative path, a
// path holding a NUL, a component that is not a folder, ".." after a missing component,
// or when a component cannot be examined.
bool IsFolderSafeFromOtherUsers(std::wstring_view folder);

// The same rule for a folder the caller only creates private things in: the folder itself
// may be a sticky one that others write to, such as /tmp.
bool IsFolderSafeToCreateIn(std::wstring_view folder);

// Creates one folder level (its parent must exist) that others may read and enter but not
// change: mode 0755, which a umask can narrow but never widen. False when it was not
// created, errno telling why (EEXIST when something is already there).
bool CreateFolderSafeFromOtherUsers(std::wstring_view path);

}  // namespace platform
