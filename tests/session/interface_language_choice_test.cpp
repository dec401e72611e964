/*
 * Checks how the interface language is picked. A locale name becomes an index of the language
 * table, or none. The desktop's language is read from LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in
 * that order. The choice takes the command line first, then the code recorded in an installation's
 * config.ini, then the desktop. A request or record that the table lacks gives English rather than
 * falling to the next source.
 */
#include "session/interface_language_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/text_encoding.h"
#include "tests/support/lib/scoped_env.h"
#include "tests/test_util.h"

namespace {

using interface_language::ChooseLanguage;
using interface_language::LanguageIndexOfLocale;

// Indices of the language table as the chooser returns them; only the languages these checks use
// are named.
constexpr int kEnglish = 0, kSimplified = 1, kTraditional = 2, kIndonesian = 3, kGerman = 5,
              kFrench = 6, kSpanish = 7, kPortuguese = 8, kJapanese = 9, kDutch = 12;

// Only the part before the first underscore, dot or at sign decides, in any case, as DE_de shows.
// For Chinese the region decides: CN, SG or a bare zh give 1, and TW or HK give 2. The old code in
// counts as Indonesian.
TEST(InterfaceLanguageChoice, LocaleNamesMapToTheTablesLanguages) {
  const struct {
    const wchar_t* locale;
    std::optional<int> language;
  } cases[] = {
      {L"de_DE.UTF-8", kGerman},
      {L"de_AT@euro", kGerman},
      {L"de", kGerman},
      {L"zh_CN.UTF-8", kSimplified},
      {L"zh_SG", kSimplified},
      {L"zh", kSimplified},
      {L"zh_TW.UTF-8", kTraditional},
      {L"zh_HK.Big5-HKSCS", kTraditional},
      {L"pt_BR.UTF-8", kPortuguese},
      {L"pt_PT", kPortuguese},
      {L"es_MX", kSpanish},
      {L"es_AR.UTF-8", kSpanish},
      {L"nl_BE", kDutch},
      {L"fr_CA", kFrench},
      {L"id_ID", kIndonesian},
      {L"in_ID", kIndonesian},
      {L"ja_JP.eucJP", kJapanese},
      {L"en_GB.UTF-8", kEnglish},
      {L"DE_de", kGerman},
      // Not a language of the table.
      {L"", std::nullopt},
      {L"C", std::nullopt},
      {L"POSIX", std::nullopt},
      {L"C.UTF-8", std::nullopt},
      {L"ru_RU.UTF-8", std::nullopt},
      {L"sv", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LanguageIndexOfLocale(c.locale), c.language) << c.locale;
}

// LANGUAGE may hold several names separated by colons, and it wins even over LC_ALL. An entry the
// table lacks is skipped, and an empty variable counts as unset. When no variable gives a usable
// name, the answer is English.
TEST(InterfaceLanguageChoice, TheEnvironmentNamesTheDesktopsLanguage) {
  const struct {
    const char* language;  // LANGUAGE
    const char* all;       // LC_ALL
    const char* messages;  // LC_MESSAGES
    const char* lang;      // LANG
    int chosen;
  } cases[] = {
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", kGerman},
      {nullptr, nullptr, nullptr, "zh_CN.UTF-8", kSimplified},
      {nullptr, nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", kJapanese},
      {nullptr, "fr_FR.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8", kFrench},
      {"nl:de", "fr_FR.UTF-8", nullptr, "de_DE.UTF-8", kDutch},
      // The first usable entry of LANGUAGE: Russian and Swedish are not in the table.
      {"ru_RU:sv:pt_BR:de", nullptr, nullptr, "en_US.UTF-8", kPortuguese},
      {"ru:sv", nullptr, nullptr, "es_ES.UTF-8", kSpanish},
      {"", "", "", "zh_TW.UTF-8", kTraditional},
      {nullptr, nullptr, nullptr, "C", kEnglish},
      {nullptr, nullptr, nullptr, "ru_RU.UTF-8", kEnglish},
      {nullptr, nullptr, nullptr, nullptr, kEnglish},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.all ? c.all : "-") + " " +
                 (c.messages ? c.messages : "-") + " " + (c.lang ? c.lang : "-"));
    // A null in a case becomes nullopt rather than a value, so that variable is given nothing by
    // the case.
    auto set = [](const char* value) {
      return value ? std::optional<std::string>(value) : std::nullopt;
    };
    test::ScopedEnv language("LANGUAGE", set(c.language));
    test::ScopedEnv all("LC_ALL", set(c.all));
    test::ScopedEnv messages("LC_MESSAGES", set(c.messages));
    test::ScopedEnv lang("LANG", set(c.lang));
    EXPECT_EQ(interface_language::SystemLanguage(), c.chosen);
  }
}

// The arguments are the index asked for (-1 for none), the recorded code and the desktop's index.
// An asked index the table lacks, such as 99, gives English rather than the recorded code or the
// desktop.
TEST(InterfaceLanguageChoice, TheCommandLineThenTheInstallationThenTheDesktop) {
  const struct {
    int asked;
    std::optional<std::wstring> recorded;
    int chosen;
  } cases[] = {
      {kJapanese, L"fr-FR", kJapanese},
      {kJapanese, std::nullopt, kJapanese},
      {99, std::nullopt, kEnglish},  // asked for a language the table lacks
      {-1, L"fr-FR", kFrench},
      {-1, L"xx-XX", kEnglish},     // recorded a code the table lacks
      {-1, std::nullopt, kGerman},  // the desktop's
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseLanguage(c.asked, c.recorded, kGerman), c.chosen) << c.asked;
}

// Given an empty folder name or a folder without config.ini, RecordedLanguageCode answers nullopt.
// For an Install section without a Language key it answers en-US.
TEST(InterfaceLanguageChoice, AnInstallationRecordsItsLanguageInItsConfigIni) {
  test::TempDir dir;
  EXPECT_EQ(interface_language::RecordedLanguageCode(L""), std::nullopt);
  EXPECT_EQ(interface_language::RecordedLanguageCode(platform::Utf8ToWide(dir.Path())),
            std::nullopt)
      << "no file";
  test::WriteFile(dir / "config.ini", "[Install]\nLanguage=ja-JP\n");
  EXPECT_EQ(interface_language::RecordedLanguageCode(platform::Utf8ToWide(dir.Path())), L"ja-JP");
  test::WriteFile(dir / "config.ini", "[Install]\nPath=/opt\n");
  EXPECT_EQ(interface_language::RecordedLanguageCode(platform::Utf8ToWide(dir.Path())), L"en-US")
      << "no key";

  // This overload reads the desktop from the environment. With LANGUAGE unset, LC_ALL gives
  // German, which answers for the empty folder name. The recorded ko-KR gives index 10, which this
  // file names no constant for.
  test::ScopedEnv language("LANGUAGE", std::nullopt);
  test::ScopedEnv all("LC_ALL", "de_DE.UTF-8");
  test::WriteFile(dir / "config.ini", "[Install]\nLanguage=ko-KR\n");
  EXPECT_EQ(ChooseLanguage(-1, platform::Utf8ToWide(dir.Path())), 10);
  EXPECT_EQ(ChooseLanguage(-1, L""), kGerman);
}

}  // namespace
