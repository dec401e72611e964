#pragma once

#include <filesystem>

namespace skinart {

// The main window's images under OUT/res/mainWnd and the window buttons under OUT/res/common.
void DrawBackgrounds(const std::filesystem::path& out);
void DrawLogo(const std::filesystem::path& out);
void DrawWizardButtons(const std::filesystem::path& out);
void DrawWindowButtons(const std::filesystem::path& out);
void DrawFormParts(const std::filesystem::path& out);
void DrawProgressParts(const std::filesystem::path& out);
// The window icon at 16, 32, 48, 64 and 128 pixels, as one .ico file of PNG images.
void DrawWindowIcon(const std::filesystem::path& icoFile);

}  // namespace skinart
