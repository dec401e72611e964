// The fit check: every skin of the resources, built in every language of their
// "language.json", with every page of every tab layout shown in turn, and every text measured
// the way the controls draw it. One line per text that is wider or taller than its control:
//   MainWnd.xml de-DE mainTabLt:1 Label#3 "Weitere Optionen:" needs 121x19, has 66x18
// (skin, language, the tab pages that show the control or "-", the control's name or its
// class and index in its parent, the text as shown, the size it needs and the size it has).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace SkinView {

// The language name of a check made without "language.json": the skins' own texts.
inline constexpr std::string_view kSkinTextsLanguage = "skin";

// The skin documents of a folder or an archive: every "*.xml" file at its top level, sorted
// by name. None when the folder cannot be listed or the archive not read.
std::optional<std::vector<std::wstring>> SkinFilesInFolder(const std::string& folder);
std::optional<std::vector<std::wstring>> SkinFilesInArchive(std::string bytes);

// The language codes that "language.json" gives texts in (the members of its items that
// name a language of the installer's table), in the table's order. None when the text is
// not JSON or not an array or object of items.
std::optional<std::vector<std::wstring>> LanguagesOfFile(const std::string& json);

struct FitCheckResult {
  int clipped = 0;    // lines written
  std::string error;  // why the check could not be made; empty when it was
};

// Checks `skins`, read through the skin resources as they are set, in every language of
// the resources' "language.json" (or once, as kSkinTextsLanguage, when there is none).
// Needs the headless window system chosen.
FitCheckResult CheckFit(const std::vector<std::wstring>& skins, std::ostream& out);

}  // namespace SkinView
