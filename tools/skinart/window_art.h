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

}  // namespace skinart
