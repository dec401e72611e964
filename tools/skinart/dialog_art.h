#pragma once

#include <filesystem>

namespace skinart {

// The dialogs' button faces and icons under OUT/res/MessageBoxWnd.
void DrawDialogArt(const std::filesystem::path& out);

}  // namespace skinart
