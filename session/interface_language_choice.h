// Which of the fourteen interface languages the installer speaks, and what it tells the
// package: the language asked for on the command line, else the one an earlier installation
// was made in, else the desktop's. The window and the unattended mode choose alike.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace interface_language {

// Language codes by index.
inline constexpr std::array<std::wstring_view, 14> kLanguageCodes = {
    L"en-US", L"zh-CN", L"zh-TW", L"id-ID", L"tr-TR", L"de-DE", L"fr-FR",
    L"es-ES", L"pt-PT", L"ja-JP", L"ko-KR", L"pl-PL", L"nl-NL", L"it-IT"};

inline constexpr int kNoLanguageAsked = -1;

bool InTable(int index);

// The code of a table index; empty outside the table.
std::wstring LanguageCodeAt(int index);

// The index of a table code; none for anything else.
std::optional<int> LanguageIndexOfCode(std::wstring_view code);

// The language a locale name speaks ("de_DE.UTF-8", "pt_BR", "zh_HK", "nl"): a language of
// the table; none when the name is empty, "C"/"POSIX" or a language the table lacks.
std::optional<int> LanguageIndexOfLocale(std::wstring_view locale);

// The desktop's interface language from the environment alone, whether or not the locale is
// installed: the first entry of LANGUAGE that names a language of the table, else the first
// set one of LC_ALL, LC_MESSAGES and LANG; English when that names no language of the table
// (C and POSIX included).
int SystemLanguage();

// The code an installation recorded in its "config.ini" ([Install] Language, "en-US" when the
// file has none); none when the folder is empty or holds no "config.ini".
std::optional<std::wstring> RecordedLanguageCode(const std::wstring& installDir);

// The choice itself: `asked` unless it is kNoLanguageAsked (English when outside the table),
// else the recorded code's language (English for a code the table lacks), else `system`.
int ChooseLanguage(int asked, const std::optional<std::wstring>& recordedCode, int system);

// ChooseLanguage with the recorded code of `existingInstallDir` (empty: no installation)
// and the desktop's language.
int ChooseLanguage(int asked, const std::wstring& existingInstallDir);

}  // namespace interface_language
