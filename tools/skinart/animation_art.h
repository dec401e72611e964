#pragma once

#include <filesystem>

namespace skinart {

// The progress page's 25 frames, OUT/res/mainWnd/installBtnAnimate/000.png to 024.png.
void DrawInstallAnimation(const std::filesystem::path& out);

}  // namespace skinart
