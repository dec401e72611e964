// quorvane-skinview SKIN [-archive=FILE.7z | -folder=DIR] [-language=CODE]
//                   [-select=NAME:INDEX ...] [-focus=NAME] [-png=OUT.png | -show=true]
// quorvane-skinview -checkfit [-archive=FILE.7z | -folder=DIR]
//
// Builds a skin in a headless window as the installer would, paints it, optionally writes
// the frame as a PNG and prints the control tree. With -show=true it opens the skin as a
// real window on the display instead and prints its notifications until it is closed.
// Skins come from the archive built into this program (the installer's own), an archive
// file or a folder. The texts are those of the language CODE (en-US, zh-CN, de-DE, ...) from
// the skin's language.json; without -language, those of zh-CN when the skin has that file.
// Exits 0 when shown, 1 when the skin does not build, a language was asked for and the skin
// has no language.json, or there is no display to show it on; 2 for a bad command line (an
// unknown language code among them), selection or focus. -focus gives the control NAME the
// keyboard focus and shows the focus mark, as after Tab.
//
// With -checkfit it builds every skin of the archive or folder in every language of its
// "language.json" and prints one line per text its control is too small for; it exits 1
// when it printed any (or could not check), 0 when every text fits.
#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/embedded_resource.h"
#include "platform/headless_windows.h"
#include "platform/number_text.h"
#include "platform/text_encoding.h"
#include "platform/x11_windows.h"
#include "skin/archive/skin_resources.h"
#include "skin/core/control.h"
#include "skin/core/font_preload.h"
#include "skin/window/window_styles.h"
#include "tools/skinview/fit_check.h"
#include "tools/skinview/preview_frame.h"
#include "tools/skinview/skin_preview.h"
#include "ui/interface_language.h"

namespace {

constexpr char kUsage[] =
    "usage: quorvane-skinview SKIN [-archive=FILE.7z | -folder=DIR] [-language=CODE] "
    "[-select=NAME:INDEX ...] [-focus=NAME] [-png=OUT.png | -show=true]\n"
    "       quorvane-skinview -checkfit [-archive=FILE.7z | -folder=DIR]\n"
    "  CODE: en-US zh-CN zh-TW id-ID tr-TR de-DE fr-FR es-ES pt-PT ja-JP ko-KR pl-PL nl-NL it-IT\n";

// The language shown when none is asked for: the skin's original texts.
constexpr int kDefaultLanguage = 1;  // zh-CN

struct Selection {
  std::wstring name;
  int index = 0;
};

struct Options {
  std::wstring skin;
  std::optional<std::string> archive;
  std::optional<std::string> folder;
  std::optional<int> language;  // index in the language table
  std::vector<Selection> selections;
  std::optional<std::string> png;
  std::optional<std::wstring> focus;
  bool show = false;
  bool checkFit = false;
};

bool ParseSelection(const std::string& text, Selection& selection) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    return false;
  const std::string index = text.substr(colon + 1);
  if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos)
    return false;
  auto number = platform::ParseLeadingInt32(platform::Utf8ToWide(index));
  if (!number)
    return false;
  selection = {platform::Utf8ToWide(text.substr(0, colon)), *number};
  return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("-archive=")) {
      options.archive = arg.substr(9);
    } else if (arg.starts_with("-folder=")) {
      options.folder = arg.substr(8);
    } else if (arg.starts_with("-language=")) {
      options.language =
          interface_language::LanguageIndexOfCode(platform::Utf8ToWide(arg.substr(10)));
      if (!options.language)
        return false;
    } else if (arg.starts_with("-select=")) {
      Selection selection;
      if (!ParseSelection(arg.substr(8), selection))
        return false;
      options.selections.push_back(std::move(selection));
    } else if (arg.starts_with("-focus=")) {
      options.focus = platform::Utf8ToWide(arg.substr(7));
    } else if (arg.starts_with("-png=")) {
      options.png = arg.substr(5);
    } else if (arg.starts_with("-show=")) {
      options.show = arg.substr(6) == "true";
    } else if (arg == "-checkfit") {
      options.checkFit = true;
    } else if (arg.starts_with("-")) {
      return false;
    } else {
      positional.push_back(arg);
    }
  }
  if (options.archive && options.folder)
    return false;
  if (options.checkFit)
    return positional.empty() && options.selections.empty() && !options.png && !options.show &&
           !options.language && !options.focus;
  if (positional.size() != 1 || (options.show && options.png))
    return false;
  options.skin = platform::Utf8ToWide(positional[0]);
  return true;
}

// Points the skin resources at the folder, the archive file or the built-in archive.
bool UseResources(const Options& options) {
  SkinUI::SetResourceArchiveKind(SkinUI::ResourceArchiveKind::kSevenZip);
  if (options.folder) {
    SkinUI::SetResourcePath(platform::FromNativePath(*options.folder));
    return true;
  }
  if (options.archive) {
    const std::filesystem::path path(*options.archive);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    SkinUI::SetResourcePath(platform::FromNativePath(folder.string()));
    SkinUI::SetResourceArchiveFile(platform::FromNativePath(path.filename().string()), true);
    return true;
  }
  const auto bytes = platform::FindEmbeddedResource("ZIPRES", 147);
  if (bytes.empty())
    return false;
  SkinUI::SetResourceArchive(bytes.data(), bytes.size());
  return true;
}

// Loads the texts of the language asked for, or of the default one when the skin has
// texts at all; false (after saying why) when a language was asked for and there are none.
bool LoadTexts(const Options& options) {
  std::string bytes;
  std::string error;
  if (!SkinUI::ReadResourceFile(interface_language::kLanguageFile, bytes, error,
                                interface_language::kMaxLanguageFileSize)) {
    if (!options.language)
      return true;
    std::cerr << "quorvane-skinview: the skin has no language.json: " << error << '\n';
    return false;
  }
  interface_language::LoadLanguage(options.language.value_or(kDefaultLanguage), L"");
  return true;
}

// Applies the -select options; false (after saying why) for an unknown name or index.
bool ApplySelections(const Options& options, SkinUI::CSkinManagerUI& manager) {
  for (const Selection& selection : options.selections) {
    const std::string name = platform::WideToUtf8(selection.name);
    switch (SkinView::SelectPage(manager, selection.name, selection.index)) {
      case SkinView::SelectResult::kSelected:
        break;
      case SkinView::SelectResult::kUnknownName:
        std::cerr << "quorvane-skinview: no tab layout or combo box named " << name << '\n';
        return false;
      case SkinView::SelectResult::kBadIndex:
        std::cerr << "quorvane-skinview: " << name << " has no page " << selection.index << '\n';
        return false;
    }
  }
  return true;
}

// Applies -focus; false (after saying why) when no visible control that takes input has the
// name.
bool ApplyFocus(const Options& options, SkinUI::CSkinManagerUI& manager) {
  if (!options.focus)
    return true;
  SkinUI::CControlUI* control = manager.FindControl(*options.focus);
  if (control == nullptr || !control->TakesInput() || !control->IsVisible() ||
      !control->IsEnabled()) {
    std::cerr << "quorvane-skinview: no shown control named "
              << platform::WideToUtf8(*options.focus) << " takes the focus\n";
    return false;
  }
  control->SetFocus();
  manager.ShowFocusMark(true);
  return true;
}

// Opens the skin as a real window, centred, and runs it until it is closed.
int Show(const Options& options) {
  if (!platform::UseX11Windows()) {
    std::cerr << "quorvane-skinview: no display to show the window on (is DISPLAY set?)\n";
    return 1;
  }
  // The window reports a skin that does not build; the process decides what follows.
  SkinUI::CSkinFrame::SetSkinFailureHandler([](std::wstring_view, std::wstring_view) {});
  SkinView::CPreviewFrame frame(options.skin, std::cout);
  if (frame.Create(nullptr, L"quorvane-skinview", SkinUI::kWsOverlappedWindow, 0,
                   SkinUI::kCwUseDefault, SkinUI::kCwUseDefault, SkinUI::kCwUseDefault,
                   SkinUI::kCwUseDefault) == nullptr) {
    std::cerr << "quorvane-skinview: the skin does not build\n";
    return 1;
  }
  interface_language::FitControls(frame.GetManager());  // as the installer's window does
  if (!ApplySelections(options, frame.GetManager()) || !ApplyFocus(options, frame.GetManager()))
    return 2;
  frame.CenterWindow();
  frame.ShowModal();
  return 0;
}

// The skin documents of the folder, the archive file or the built-in archive.
std::optional<std::vector<std::wstring>> SkinFiles(const Options& options) {
  if (options.folder)
    return SkinView::SkinFilesInFolder(*options.folder);
  if (options.archive) {
    std::ifstream file(*options.archive, std::ios::binary);
    if (!file.is_open())
      return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return SkinView::SkinFilesInArchive(std::move(bytes));
  }
  const auto bytes = platform::FindEmbeddedResource("ZIPRES", 147);
  return SkinView::SkinFilesInArchive(
      std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

int CheckFit(const Options& options) {
  const std::optional<std::vector<std::wstring>> skins = SkinFiles(options);
  if (!skins) {
    std::cerr << "quorvane-skinview: cannot list the skins of "
              << (options.folder ? *options.folder
                                 : options.archive.value_or("the built-in archive"))
              << '\n';
    return 1;
  }
  if (skins->empty()) {
    std::cerr << "quorvane-skinview: there is no skin to check\n";
    return 1;
  }
  platform::UseHeadlessWindows();
  const SkinView::FitCheckResult result = SkinView::CheckFit(*skins, std::cout);
  if (!result.error.empty()) {
    std::cerr << "quorvane-skinview: " << result.error << '\n';
    return 1;
  }
  return result.clipped > 0 ? 1 : 0;
}

int Run(const Options& options) {
  // The fonts load while the display is opened and the skin read.
  SkinUI::PreloadFonts();
  if (!UseResources(options)) {
    std::cerr << "quorvane-skinview: no skin archive is built into this program\n";
    return 1;
  }
  if (options.checkFit)
    return CheckFit(options);
  if (!LoadTexts(options))
    return 1;
  if (options.show)
    return Show(options);
  platform::UseHeadlessWindows();
  SkinView::CSkinPreview preview;
  std::wstring error;
  if (!preview.Build(options.skin, error)) {
    std::cerr << "quorvane-skinview: " << platform::WideToUtf8(error) << '\n';
    return 1;
  }
  interface_language::FitControls(preview.manager());  // as the installer's window does
  if (!ApplySelections(options, preview.manager()) || !ApplyFocus(options, preview.manager()))
    return 2;
  preview.Paint();
  if (options.png && !preview.WritePng(*options.png)) {
    std::cerr << "quorvane-skinview: cannot write " << *options.png << '\n';
    return 1;
  }
  preview.WriteTree(std::cout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << kUsage;
    return 2;
  }
  return Run(options);
}
