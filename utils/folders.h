// Folder helpers of the installer: the private temporary work folder and folder trees.
#pragma once

#include <string>
#include <string_view>

namespace Utils {

// The private work folder in the user's temporary folder, ending in a separator:
// <temp>/~KelToriTemp.92482B06FB471E17/. Created when missing (0700, one level), and used only
// when it is a real folder owned by the user. "" when the temporary folder is missing, the
// work folder cannot be created or is refused, or its path would exceed 260 characters.
// The installer never deletes it.
std::wstring GetTempWorkDir();

// Creates every missing folder along the path; "/" and "\\" both separate, a trailing
// separator is fine. A path longer than 260 characters fails at once, without touching
// the disk. True when the whole path is a folder afterwards.
bool CreateDirectoryTree(std::wstring_view path);

}  // namespace Utils
