// The desktop's folder chooser: zenity, or else kdialog, run as a child process (never
// through a shell) while the caller waits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Asks the user for a folder, with `title` over the chooser. Nothing when no chooser is
// installed, the user cancelled, or the answer is not an absolute path.
std::optional<std::wstring> BrowseForFolder(std::wstring_view title);

}  // namespace platform
