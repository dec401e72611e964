/*
 * Maps locale names and recorded codes onto indexes of the fourteen-entry language table, and
 * picks the interface language in a fixed order: an explicit request, then the code recorded in an
 * earlier installation's config.ini, then the environment's preferences. Locale names lose their
 * codeset and modifier before the language part is matched. Chinese is split by country into
 * Simplified or Traditional.
 */
#include "session/interface_language_choice.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/ini_file.h"
#include "platform/locale_info.h"
#include "platform/text_encoding.h"

namespace interface_language {
namespace {

// These are indexes into kLanguageCodes: 0 is en-US, 1 zh-CN and 2 zh-TW. The other languages are
// found through kLocaleLanguages, where both "id" and "in" give 3.
constexpr int kEnglish = 0;
constexpr int kSimplifiedChinese = 1;
constexpr int kTraditionalChinese = 2;

// Languages by their ISO 639 code; Chinese is told apart by its country below.
constexpr std::pair<std::wstring_view, int> kLocaleLanguages[] = {
    {L"en", 0}, {L"id", 3}, {L"in", 3},  {L"tr", 4},  {L"de", 5},  {L"fr", 6}, {L"es", 7},
    {L"pt", 8}, {L"ja", 9}, {L"ko", 10}, {L"pl", 11}, {L"nl", 12}, {L"it", 13}};

// Where Traditional Chinese is written; every other Chinese locale reads Simplified.
constexpr std::wstring_view kTraditionalChineseCountries[] = {L"TW", L"HK", L"MO"};

// Only TW, HK and MO give true; an empty country reads as Simplified.
bool IsTraditionalChinese(std::wstring_view country) {
  return std::find(std::begin(kTraditionalChineseCountries), std::end(kTraditionalChineseCountries),
                   country) != std::end(kTraditionalChineseCountries);
}

std::wstring EnvironmentText(const char* name) {
  // An unset variable gives an empty string, which the callers treat as no preference.
  const char* value = std::getenv(name);
  return value != nullptr ? platform::Utf8ToWide(value) : std::wstring();
}

}  // namespace

bool InTable(int index) {
  return index >= 0 && index < static_cast<int>(kLanguageCodes.size());
}

std::wstring LanguageCodeAt(int index) {
  if (!InTable(index))
    return {};
  return std::wstring(kLanguageCodes[static_cast<size_t>(index)]);
}

std::optional<int> LanguageIndexOfCode(std::wstring_view code) {
  const auto found = std::find(kLanguageCodes.begin(), kLanguageCodes.end(), code);
  if (found == kLanguageCodes.end())
    return std::nullopt;
  return static_cast<int>(found - kLanguageCodes.begin());
}

std::optional<int> LanguageIndexOfLocale(std::wstring_view locale) {
  // Cuts at the first '.' or '@'. For example "de_DE.UTF-8" becomes "de_DE", language "de", index
  // 5; "pt_BR" gives 8 (pt-PT) and "zh_HK" gives 2.
  const std::wstring_view name = locale.substr(0, locale.find_first_of(L".@"));
  if (name.empty() || name == L"C" || name == L"POSIX")
    return std::nullopt;
  const platform::LocaleName parsed = platform::ParseLocaleName(name);
  if (parsed.language == L"zh")
    return IsTraditionalChinese(parsed.country) ? kTraditionalChinese : kSimplifiedChinese;
  for (const auto& [language, index] : kLocaleLanguages) {
    if (language == parsed.language)
      return index;
  }
  return std::nullopt;
}

int SystemLanguage() {
  // LANGUAGE is a list of preferences, "de_DE:fr:en"; entries naming languages the table
  // lacks are passed over.
  const std::wstring preferences = EnvironmentText("LANGUAGE");
  // Because the loop runs while start <= size, the last entry is examined, and an empty variable
  // is tried once as "". For "xx:fr" the first entry fails, start moves past the colon, and "fr"
  // gives 6. After the last entry start becomes size+1 and the loop ends.
  for (size_t start = 0; start <= preferences.size();) {
    const size_t end = std::min(preferences.find(L':', start), preferences.size());
    if (const auto index =
            LanguageIndexOfLocale(std::wstring_view(preferences).substr(start, end - start)))
      return *index;
    start = end + 1;
  }
  // Falls back to the user locale text, then to English.
  return LanguageIndexOfLocale(platform::UserLocaleText()).value_or(kEnglish);
}

std::optional<std::wstring> RecordedLanguageCode(const std::wstring& installDir) {
  if (installDir.empty())
    return std::nullopt;
  const std::filesystem::path path =
      std::filesystem::path(platform::WideToUtf8(installDir)) / "config.ini";
  std::error_code error;
  // A missing file and a failed status check both give none; passing error keeps filesystem from
  // throwing.
  if (!std::filesystem::is_regular_file(path, error))
    return std::nullopt;
  // At most 259 characters, as the code was always read into a path-sized buffer.
  return platform::GetPrivateProfileString(platform::Utf8ToWide(path.string()), L"Install",
                                           L"Language", L"en-US", 260);
}

// For example asked 20 gives English, and a recorded "xx-XX" gives English. Only with no request
// and no record is the desktop language used.
int ChooseLanguage(int asked, const std::optional<std::wstring>& recordedCode, int system) {
  if (asked != kNoLanguageAsked)
    return InTable(asked) ? asked : kEnglish;
  if (recordedCode)
    return LanguageIndexOfCode(*recordedCode).value_or(kEnglish);
  return system;
}

int ChooseLanguage(int asked, const std::wstring& existingInstallDir) {
  // Both sources are read even when asked is set, because the arguments are evaluated before the
  // choice.
  return ChooseLanguage(asked, RecordedLanguageCode(existingInstallDir), SystemLanguage());
}

}  // namespace interface_language
