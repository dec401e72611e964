// Loading an interface language's texts from "language.json" in the skin archive into the
// skin framework's language strings (read through "%{N}" tokens). Which language is chosen
// is session/interface_language_choice.h's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <json/value.h>

#include "session/interface_language_choice.h"

namespace SkinUI {
class CSkinManagerUI;
}

namespace interface_language {

// The entry of the skin archive holding the texts, and its largest accepted size.
inline constexpr std::wstring_view kLanguageFile = L"language.json";
inline constexpr size_t kMaxLanguageFileSize = 4194304;

// The language string the low-disk-space message is read from.
inline constexpr int kLowDiskSpaceTextId = 104;

// The parsed "language.json": its text up to the first NUL, as jsoncpp's default reader
// takes it; none when it is not JSON.
std::optional<Json::Value> ParseLanguageFile(const std::string& bytes);

// Registers the texts of a language from the skin archive's "language.json". The language
// is `codeName` when that names a table code, else `index` (0 when `index` is outside the
// table and `codeName` is empty). Returns the language's index; 0 when the archive has no
// usable "language.json" (nothing is loaded then). Malformed JSON loads nothing.
int LoadLanguage(int index, std::wstring_view codeName);

// Sets the named control's fixed width to its current text's width (after token
// substitution) plus its left and right text padding, and at least its minimum width;
// nothing when there is no such control.
void FitControlWidth(SkinUI::CSkinManagerUI& manager, std::wstring_view name);

// The controls whose width follows their text in each language: the labels before a field,
// the back and folder buttons, the tip and the agreement row.
inline constexpr std::wstring_view kFittedControls[] = {
    L"lbLanguage", L"lbInstallPath", L"lbOptions", L"backBtn",
    L"chDirBtn",   L"tipLbl",        L"treatyCb",  L"treatyBtn"};

// FitControlWidth for each of kFittedControls, after a language is loaded.
void FitControls(SkinUI::CSkinManagerUI& manager);

// Language string 104, or the built-in Chinese text when the loaded language has none or
// an empty one.
std::wstring LowDiskSpaceText();

}  // namespace interface_language
