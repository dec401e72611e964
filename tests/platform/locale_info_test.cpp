/*
 * Checks two things: how locale text is split into a lowercase language and an uppercase country
 * and mapped to a numeric language identifier, and which of LC_ALL, LC_MESSAGES and LANG supplies
 * the user's locale. Parsing and identifier lookup are checked separately on the same text for
 * each case.
 */
#include "platform/locale_info.h"

#include <gtest/gtest.h>

#include "tests/support/lib/scoped_env.h"

namespace {

TEST(LocaleInfo, LocaleTextGivesLanguageCountryAndLanguageId) {
  // Each case gives a locale text, the language and country it should parse to, and its expected
  // identifier; empty, C, POSIX and C.UTF-8 all read as en and US.
  struct Case {
    std::wstring locale, language, country;
    uint16_t id;
  } cases[] = {
      {L"", L"en", L"US", 1033},
      {L"C", L"en", L"US", 1033},
      {L"POSIX", L"en", L"US", 1033},
      {L"C.UTF-8", L"en", L"US", 1033},
      {L"en_US.UTF-8", L"en", L"US", 1033},
      {L"en_GB", L"en", L"GB", 2057},
      {L"zh_CN.GB18030", L"zh", L"CN", 2052},
      {L"zh_TW.UTF-8", L"zh", L"TW", 1028},
      {L"zh_HK", L"zh", L"HK", 3076},
      {L"id_ID", L"id", L"ID", 1057},
      {L"tr_TR.UTF-8", L"tr", L"TR", 1055},
      {L"de_DE.UTF-8", L"de", L"DE", 1031},
      {L"de_DE@euro", L"de", L"DE", 1031},
      {L"fr_FR", L"fr", L"FR", 1036},
      {L"es_ES.UTF-8", L"es", L"ES", 3082},
      {L"es_MX", L"es", L"MX", 2058},
      {L"es_GT", L"es", L"GT", 4106},
      {L"es_CR", L"es", L"CR", 5130},
      {L"es_PA", L"es", L"PA", 6154},
      {L"es_DO", L"es", L"DO", 7178},
      {L"es_VE", L"es", L"VE", 8202},
      {L"es_CO", L"es", L"CO", 9226},
      {L"es_PE", L"es", L"PE", 10250},
      {L"es_AR", L"es", L"AR", 11274},
      {L"es_EC", L"es", L"EC", 12298},
      {L"es_CL", L"es", L"CL", 13322},
      {L"es_UY", L"es", L"UY", 14346},
      {L"es_PY", L"es", L"PY", 15370},
      {L"es_BO", L"es", L"BO", 16394},
      {L"es_SV", L"es", L"SV", 17418},
      {L"es_HN", L"es", L"HN", 18442},
      {L"es_NI", L"es", L"NI", 19466},
      {L"es_PR", L"es", L"PR", 20490},
      {L"pt_BR.UTF-8", L"pt", L"BR", 1046},
      {L"pt_PT", L"pt", L"PT", 2070},
      {L"ja_JP.UTF-8", L"ja", L"JP", 1041},
      {L"ko_KR.EUC-KR", L"ko", L"KR", 1042},
      {L"pl_PL", L"pl", L"PL", 1045},
      {L"nl_NL", L"nl", L"NL", 1043},
      {L"nl_BE", L"nl", L"BE", 2067},
      {L"it_IT", L"it", L"IT", 1040},
      {L"ru_RU.KOI8-R", L"ru", L"RU", 1049},
      // A language alone, or with a country the table lacks, takes its primary identifier.
      {L"de", L"de", L"DE", 1031},
      {L"zh", L"zh", L"CN", 2052},
      {L"es", L"es", L"ES", 3082},
      {L"pt", L"pt", L"BR", 1046},
      {L"de_AT.UTF-8", L"de", L"AT", 1031},
      {L"es_US", L"es", L"US", 3082},
      // Unknown languages read as English (US); case is normalised.
      {L"sv_SE.UTF-8", L"sv", L"SE", 1033},
      {L"xx", L"xx", L"", 1033},
      {L"DE_de", L"de", L"DE", 1031},
      {L"en-GB", L"en", L"GB", 2057},
  };
  for (const auto& c : cases) {
    // The parse ignores an encoding after '.' and a modifier after '@', and it accepts '-' in
    // place of '_', as de_DE@euro, zh_CN.GB18030 and en-GB show.
    platform::LocaleName name = platform::ParseLocaleName(c.locale);
    EXPECT_EQ(name.language, c.language) << c.locale;
    EXPECT_EQ(name.country, c.country) << c.locale;
    // The country picks among a language's identifiers: es_MX gives 2058 and es_ES gives 3082,
    // while es_US, a pair the table lacks, falls back to the language's primary value 3082.
    EXPECT_EQ(platform::LanguageIdOf(c.locale), c.id) << c.locale;
  }
}

TEST(LocaleInfo, FirstSetVariableWins) {
  // LC_ALL is set but empty; the first expectation shows that an empty value is skipped, so
  // LC_MESSAGES decides.
  test::ScopedEnv all("LC_ALL", "");
  test::ScopedEnv messages("LC_MESSAGES", "ja_JP.UTF-8");
  test::ScopedEnv lang("LANG", "de_DE.UTF-8");
  EXPECT_EQ(platform::UserLocaleText(), L"ja_JP.UTF-8");
  EXPECT_EQ(platform::UiLanguageId(), 1041);
  {
    // Inside this block a non-empty LC_ALL overrides LC_MESSAGES; leaving the block restores the
    // empty value.
    test::ScopedEnv allSet("LC_ALL", "pt_BR.UTF-8");
    EXPECT_EQ(platform::UserLocale().country, L"BR");
  }
  test::ScopedEnv noMessages("LC_MESSAGES", std::nullopt);
  EXPECT_EQ(platform::UiLanguageId(), 1031);
  // With LC_MESSAGES and LANG removed and LC_ALL empty, no variable supplies a locale, so the
  // result is English with identifier 1033.
  test::ScopedEnv noLang("LANG", std::nullopt);
  EXPECT_EQ(platform::UserLocale().language, L"en");
  EXPECT_EQ(platform::UiLanguageId(), 1033);
}

}  // namespace
