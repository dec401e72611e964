// quorvane-skinart OUT_FOLDER [ICON_FILE]
//
// Draws every image the shipped skins name into OUT_FOLDER (res/mainWnd, res/common,
// res/MessageBoxWnd), and the window icon into ICON_FILE when one is named, the same bytes on
// every run on the same fonts and libraries. `quorvane-skinart assets/skin
// assets/icon/quorvane.ico` regenerates the shipped images (README, "The skin").
#include <exception>
#include <filesystem>
#include <iostream>

#include "tools/skinart/animation_art.h"
#include "tools/skinart/dialog_art.h"
#include "tools/skinart/window_art.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: quorvane-skinart OUT_FOLDER [ICON_FILE]\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  try {
    skinart::DrawBackgrounds(out);
    skinart::DrawLogo(out);
    skinart::DrawWizardButtons(out);
    skinart::DrawWindowButtons(out);
    skinart::DrawFormParts(out);
    skinart::DrawProgressParts(out);
    skinart::DrawInstallAnimation(out);
    skinart::DrawDialogArt(out);
    if (argc == 3)
      skinart::DrawWindowIcon(argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "quorvane-skinart: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
