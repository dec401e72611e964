// The interface languages: the table of language codes, the map from the system's
// user-interface language, and loading a language's texts from "language.json" in the
// skin archive into the skin framework's language strings (read through "%{N}" tokens).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace SkinUI {
class CSkinManagerUI;
}

namespace interface_language {

// Language codes by index.
inline constexpr std::array<std::wstring_view, 14> kLanguageCodes = {
    L"en-US", L"zh-CN", L"zh-TW", L"id-ID", L"tr-TR", L"de-DE", L"fr-FR",
    L"es-ES", L"pt-PT", L"ja-JP", L"ko-KR", L"pl-PL", L"nl-NL", L"it-IT"};

// The entry of the skin archive holding the texts, and its largest accepted size.
inline constexpr std::wstring_view kLanguageFile = L"language.json";
inline constexpr size_t kMaxLanguageFileSize = 4194304;

// The language string the low-disk-space message is read from.
inline constexpr int kLowDiskSpaceTextId = 104;

// The code of a table index; empty outside the table.
std::wstring LanguageCodeAt(int index);

// The table index of the system's user-interface language identifier (LANGID); 0 for
// identifiers the map does not list.
int LanguageIndexOfId(uint16_t languageId);
// The same for this user's interface language.
int LanguageFromSystem();

// Registers the texts of a language from the skin archive's "language.json". The language
// is `codeName` when that names a table code, else `index` (0 when `index` is outside the
// table and `codeName` is empty). Returns the language's index; 0 when the archive has no
// usable "language.json" (nothing is loaded then). Malformed JSON loads nothing.
int LoadLanguage(int index, std::wstring_view codeName);

// Loads the language recorded in the installation's "config.ini" ([Install] "Language",
// default "en-US"); no file loads index 0. Returns the index.
int LoadLanguageFromInstall(const std::wstring& installDir);

// Sets the named control's fixed width to its current text's width (after token
// substitution) plus its left and right text padding; nothing when there is no such control.
void FitControlWidth(SkinUI::CSkinManagerUI& manager, std::wstring_view name);

// Language string 104, or the built-in Chinese text when the loaded language has none or
// an empty one.
std::wstring LowDiskSpaceText();

}  // namespace interface_language
