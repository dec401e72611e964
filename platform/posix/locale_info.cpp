/*
 * Maps the user's locale from the environment to a language and country pair, and to a numeric
 * language identifier taken from a fixed table. The locale text is the first non-empty value of
 * LC_ALL, LC_MESSAGES and LANG. Parsing drops the codeset and modifier, lowercases the language,
 * uppercases the country, and fills in a missing country from the language's first table entry. A
 * pair not in the table falls back to its language's primary identifier, then to 1033.
 */
#include "platform/locale_info.h"

#include <cstdlib>
#include <cwctype>

#include "platform/text_encoding.h"

namespace platform {

namespace {

struct KnownLocale {
  std::wstring_view language;
  std::wstring_view country;
  uint16_t id;
};

// The first entry of each language is its primary locale. Spain's traditional-sort
// identifier (1034) has no locale name of its own, so es_ES gives the modern 3082.
constexpr KnownLocale kKnownLocales[] = {
    {L"en", L"US", 1033},  {L"en", L"GB", 2057},  {L"zh", L"CN", 2052},  {L"zh", L"TW", 1028},
    {L"zh", L"HK", 3076},  {L"id", L"ID", 1057},  {L"tr", L"TR", 1055},  {L"de", L"DE", 1031},
    {L"fr", L"FR", 1036},  {L"es", L"ES", 3082},  {L"es", L"MX", 2058},  {L"es", L"GT", 4106},
    {L"es", L"CR", 5130},  {L"es", L"PA", 6154},  {L"es", L"DO", 7178},  {L"es", L"VE", 8202},
    {L"es", L"CO", 9226},  {L"es", L"PE", 10250}, {L"es", L"AR", 11274}, {L"es", L"EC", 12298},
    {L"es", L"CL", 13322}, {L"es", L"UY", 14346}, {L"es", L"PY", 15370}, {L"es", L"BO", 16394},
    {L"es", L"SV", 17418}, {L"es", L"HN", 18442}, {L"es", L"NI", 19466}, {L"es", L"PR", 20490},
    {L"pt", L"BR", 1046},  {L"pt", L"PT", 2070},  {L"ja", L"JP", 1041},  {L"ko", L"KR", 1042},
    {L"pl", L"PL", 1045},  {L"nl", L"NL", 1043},  {L"nl", L"BE", 2067},  {L"it", L"IT", 1040},
    {L"ru", L"RU", 1049},
};

constexpr uint16_t kEnglishUs = 1033;

// The scan returns the first match, so table order decides the primary locale: "es" gives ES and
// 3082, not MX.
const KnownLocale* PrimaryOf(std::wstring_view language) {
  for (const KnownLocale& known : kKnownLocales) {
    if (known.language == language)
      return &known;
  }
  return nullptr;
}

// Each character is mapped by the C library, so the result follows the current C locale.
std::wstring Cased(std::wstring_view text, bool upper) {
  std::wstring cased;
  for (wchar_t c : text) {
    cased += static_cast<wchar_t>(upper ? std::towupper(static_cast<wint_t>(c))
                                        : std::towlower(static_cast<wint_t>(c)));
  }
  return cased;
}

}  // namespace

std::wstring UserLocaleText() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value)
      return Utf8ToWide(value);
  }
  return L"";
}

LocaleName ParseLocaleName(std::wstring_view locale) {
  // Example: "de_DE.UTF-8@euro" becomes "de_DE", cut at the first '.' or '@'.
  locale = locale.substr(0, locale.find_first_of(L".@"));
  if (locale.empty() || locale == L"C" || locale == L"POSIX")
    return {L"en", L"US"};
  // '_' and '-' both separate the parts, so "pt-br" and "pt_BR" both give pt and BR. A language
  // missing from the table and given without a country keeps an empty country.
  size_t separator = locale.find_first_of(L"_-");
  LocaleName name{Cased(locale.substr(0, separator), false), L""};
  if (separator != std::wstring_view::npos) {
    name.country = Cased(locale.substr(separator + 1), true);
  } else if (const KnownLocale* primary = PrimaryOf(name.language)) {
    name.country = primary->country;
  }
  return name;
}

uint16_t LanguageIdOf(std::wstring_view locale) {
  LocaleName name = ParseLocaleName(locale);
  for (const KnownLocale& known : kKnownLocales) {
    // Example: "es_AR" matches exactly and gives 11274; "es_XX" falls back to 3082 through the
    // primary entry; "xx" gives 1033.
    if (known.language == name.language && known.country == name.country)
      return known.id;
  }
  const KnownLocale* primary = PrimaryOf(name.language);
  return primary ? primary->id : kEnglishUs;
}

LocaleName UserLocale() {
  return ParseLocaleName(UserLocaleText());
}

uint16_t UiLanguageId() {
  return LanguageIdOf(UserLocaleText());
}

}  // namespace platform
