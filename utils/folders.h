// Folder helpers of the installer: the private temporary work folder and folder trees.
#pragma once

#include <string>
#include <string_view>

namespace Utils {

// The private work folder in the user's temporary folder, ending in a separator:
// <temp>/~KelToriTemp.92482B06FB471E17/. Created when missing (0700, one level), and used only
// when it is a real folder owned by the user. When another account (or a link) holds that
// name, a fresh private folder <temp>/~KelToriTemp.XXXXXX/ takes its place, the same one for
// the rest of the process. A temporary folder that others could change (other than a sticky
// one such as /tmp) is passed over for /tmp. "" when the temporary folder is missing, no
// work folder can be had, or its path would exceed 260 characters. The installer never
// deletes a work folder, a fresh one included: it is private, and the system cleans its
// temporary folders.
std::wstring GetTempWorkDir();

// Creates every missing folder along the path; "/" and "\\" both separate, a trailing
// separator is fine. New folders get mode 0755, which a umask may narrow but never widen,
// so other accounts cannot change them (platform::IsFolderSafeFromOtherUsers). A path
// longer than 260 characters fails at once, without touching the disk. True when the
// whole path is a folder afterwards.
bool CreateDirectoryTree(std::wstring_view path);

}  // namespace Utils
