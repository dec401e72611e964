// Whether other accounts on this machine could change what the installer puts into a
// folder: replace a checked file, or plant a link that redirects a write.
#pragma once

#include <string_view>

namespace platform {

// True when no other account can change `folder` or what lies in it. The folder (when it
// exists) and every existing folder above it must be owned by the effective user or by
// root, and none may be writable by group or others, with two exceptions: a sticky folder
// above the first missing (or our own) component, since only its owner can rename or
// remove what we create there, and group write where the group is the owner's private
// group with no other member. Missing components are what the installer will create
// itself. False for an empty or relative path, or when a component cannot be examined.
bool IsFolderSafeFromOtherUsers(std::wstring_view folder);

}  // namespace platform
