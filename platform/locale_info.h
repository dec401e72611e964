// The user's locale and the user-interface language identifier the desktop system would
// report for it (its LANGID numbers), so the installer's language tables apply unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct LocaleName {
  std::wstring language;  // ISO 639, lower case: "de"
  std::wstring country;   // ISO 3166, upper case: "DE"; "" when neither given nor known
};

// The first non-empty one of LC_ALL, LC_MESSAGES and LANG; "" when none is set.
std::wstring UserLocaleText();

// "de_DE.UTF-8" -> de, DE (codeset and "@modifier" dropped). "C", "POSIX" and "" mean
// English (US). A language given alone gets its primary country when that is known.
LocaleName ParseLocaleName(std::wstring_view locale);

// The LANGID of a locale text: 1031 for "de_DE.UTF-8", 2052 for "zh_CN". A country the
// table does not know gives the language's primary identifier ("de_AT" -> 1031, "es" ->
// 3082); an unknown language gives 1033 (English, US).
uint16_t LanguageIdOf(std::wstring_view locale);

LocaleName UserLocale();
uint16_t UiLanguageId();

}  // namespace platform
