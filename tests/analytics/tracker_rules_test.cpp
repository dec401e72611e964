// The tracker's rules that need no collector: the A/B rule, context properties, the texts
// of the enumerations, the profile catalogue's refusals and the device description.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <set>

#include "analytics/tracker/device_description.h"
#include "analytics/tracker/device_id.h"
#include "analytics/tracker/kt_context_properties.h"
#include "analytics/tracker/kt_exception.h"
#include "analytics/tracker/native_user_tracker.h"
#include "tests/platform/scoped_random_source.h"
#include "tests/support/lib/scoped_env.h"

namespace {

using namespace keltori::tracking;

// The message of the KtException `call` throws, or "" when it throws none.
template <typename Call>
std::string ThrownMessage(Call&& call) {
  // Only KtException is caught here, so any other exception type escapes to gtest and fails the
  // test instead of being turned into a message.
  try {
    call();
  } catch (const KtException& error) {
    return error.what();
  }
  return "";
}

// Length is checked before the characters, so "ABCD" gets the length message although every
// character is upper case; an empty value is refused by returning false, with no exception and so
// no message.
TEST(AbRule, AcceptsShortUpperCaseGroupsAndNamesTheBrokenRule) {
  // Each case gives the expected result and the exact KtException text, or "" when the value must
  // be judged without throwing.
  struct Case {
    const char* value;
    bool valid;
    const char* error;
  } cases[] = {
      {"A", true, ""},
      {"B7", true, ""},
      {"IN", true, ""},
      {"Z9Q", true, ""},
      {"", false, ""},
      {"ABCD", false, "value's length is great than 3."},
      {"in", false, "First char is not in A to Z"},
      {"1A", false, "First char is not in A to Z"},
      {"A-", false, "second char is not in A to Z and 0 to 9"},
      {"Ab", false, "second char is not in A to Z and 0 to 9"},
      {"AB_", false, "third char is not in A to Z and 0 to 9"},
      // Lengths count bytes: one Chinese character is three.
      {"安", false, "First char is not in A to Z"},
      {"安装", false, "value's length is great than 3."},
  };
  // valid starts false so that a throwing call leaves it false, matching the false expected in
  // every throwing case; the value is streamed into each failure to name the case.
  for (const auto& c : cases) {
    bool valid = false;
    std::string error = ThrownMessage([&] { valid = isValidABValue(c.value); });
    EXPECT_EQ(valid, c.valid) << c.value;
    EXPECT_EQ(error, c.error) << c.value;
  }
}

TEST(ContextProperties, RegisterEachKeyOnceForTheChosenEventTypes) {
  KtContextProperties context;
  // The A/B group always lands under the key "ktc_ab", here for Task and event type 3; since type
  // 7 later sees only this key, 7 is the number of Task.
  context.setProperty("IN", {static_cast<int>(KtEventType::Task), 3});
  // ratio is registered only for type 3, so type 3 ends with two keys and type 7 with one.
  context.setDoubleProperty("ratio", 0.5, {3});
  ASSERT_EQ(context.getEventProperties(7).size(), 1u);
  EXPECT_EQ(context.getEventProperties(7)[0].key, "ktc_ab");
  EXPECT_EQ(std::get<std::string>(*context.getEventProperties(7)[0].value), "IN");
  // Keys come back in the order they were set: ktc_ab first, ratio at index 1.
  ASSERT_EQ(context.getEventProperties(3).size(), 2u);
  EXPECT_EQ(context.getEventProperties(3)[1].key, "ratio");
  EXPECT_TRUE(context.getEventProperties(4).empty());

  // The key ktc_ab is taken no matter which value or event types a second group would use.
  EXPECT_EQ(ThrownMessage([&] { context.setProperty("B", {4}); }),
            "Property[ktc_ab] already exist!");
  // Type 15 is out of range, and the whole call is refused, including type 2 listed before it, as
  // the next check shows.
  EXPECT_EQ(ThrownMessage([&] {
              context.setBoolProperty("flag", true, {2, 15});
            }),
            "KtEvent[15] overflow!");
  EXPECT_TRUE(context.getEventProperties(2).empty()) << "a refused call changes nothing";
  // Reading is range-checked as well, with the same message as writing.
  EXPECT_EQ(ThrownMessage([&] { context.getEventProperties(15); }), "KtEvent[15] overflow!");
  // A refused call does not reserve its key, so "flag" can still be set for type 2.
  EXPECT_EQ(ThrownMessage([&] { context.setBoolProperty("flag", true, {2}); }), "")
      << "the refused key is still free";
}

TEST(Enumerations, UnknownValuesNameTheirNumber) {
  EXPECT_EQ(toString(KtEventType::AppOpenNotification), "AppOpenNotification");
  EXPECT_EQ(toString(KtIapType::Consumable), "Consumable");  // this one starts at 1
  // User types convert to lower-case texts, unlike the event and purchase types above.
  EXPECT_EQ(toString(KtUserType::KeltoriUserId), "keltoriuserid");
  // Each case casts a number just outside its enumeration; every conversion must throw a
  // KtException that names toString as its function and carries error code -1.
  struct Case {
    std::function<std::string()> convert;
    const char* error;
  } cases[] = {
      {[] { return toString(static_cast<KtEventType>(15)); }, "Unknown Event [15]!"},
      {[] { return toString(static_cast<KtEdition>(2)); }, "Unknown edition [2]!"},
      {[] { return toString(static_cast<KtResult>(-1)); }, "Unknown task result [-1]!"},
      {[] { return toString(static_cast<ClickType>(5)); }, "Unknown ClickType [5]!"},
      {[] { return toString(static_cast<KtIoType>(2)); }, "the io type is invalid"},
      {[] { return toString(static_cast<KtCurrency>(11)); }, "Unknown currency [11]!"},
      {[] { return toString(static_cast<KtPaidPlatform>(10)); }, "Unknown paid platform [10]!"},
      {[] { return toString(static_cast<KtIapType>(0)); }, "Unknown ktIapType [0]!"},
      {[] { return toString(static_cast<KtUpdateOp>(7)); }, "Unknown KtUpdateOp [7]!"},
      {[] { return toString(static_cast<KtUpdateResult>(6)); }, "Unknown KtUpdateResult [6]!"},
      {[] { return toString(static_cast<KtUserType>(12)); }, "Unknown user type [12]!"},
  };
  // ADD_FAILURE is reached only when a conversion returns a text instead of throwing.
  for (const auto& c : cases) {
    try {
      c.convert();
      ADD_FAILURE() << "no error for " << c.error;
    } catch (const KtException& error) {
      EXPECT_STREQ(error.what(), c.error);
      EXPECT_EQ(error.function(), "toString");
      EXPECT_EQ(error.errorCode(), -1);
    }
  }
}

TEST(ProfileCatalogue, RefusesKeysUsedTheWrongWayOrUnknown) {
  // ProfileOperationOf tells how a known profile key is written and gives nullopt for a key it
  // does not know.
  EXPECT_EQ(ProfileOperationOf("$first_visit_time"), ProfileOperation::SetOnce);
  EXPECT_EQ(ProfileOperationOf("kt_consumption"), ProfileOperation::Increment);
  EXPECT_EQ(ProfileOperationOf("kt_last_paid_date"), ProfileOperation::Set);
  EXPECT_EQ(ProfileOperationOf("kt_unheard_of"), std::nullopt);

  // A string may not go to a key that is accumulated, a date-time may not go to one either, and
  // keys outside the catalogue, including "", are refused for every value kind.
  struct Case {
    std::function<void()> call;
    const char* error;
  } cases[] = {
      {[] { ProfileUserPropertyString("kt_visit_count", "3"); },
       "user property [kt_visit_count] is string type value, it cannot be accumulated!"},
      {[] { ProfileUserPropertyString("kt_unheard_of", "x"); },
       "Not supported user property [kt_unheard_of]!"},
      {[] { ProfileUserPropertyNumber("kt_unheard_of", 1); },
       "Not supported user property [kt_unheard_of]!"},
      {[] { ProfileUserPropertyNumber("", 1.5); }, "Not supported user property []!"},
      {[] { ProfileUserPropertyDateTime("kt_unheard_of", 1700000000); },
       "Not supported user property [kt_unheard_of]!"},
      {[] { ProfileUserPropertyDateTime("kt_paid_count", 1700000000); },
       "user property [kt_paid_count] is date-time value, it can only be set or set once!"},
  };
  // ThrownMessage gives "" when the call succeeds, so a case that stops throwing fails as an empty
  // message.
  for (const auto& c : cases)
    EXPECT_EQ(ThrownMessage(c.call), c.error);
}

// Versions below 5, or unreadable as 0.0.0, give "XP-"; 5.2 checks 64-bit before R2; Vista marks
// 64-bit while 7 and 8 mark 32-bit; an unknown minor after a known one gives "+".
TEST(DeviceDescription, WindowsVersionTextForEveryRow) {
  struct Case {
    uint32_t major, minor, build;
    bool is64, serverR2;
    const char* text;
  } cases[] = {
      {0, 0, 0, true, false, "XP-"},  // version not readable
      {4, 10, 1998, false, false, "XP-"},
      {5, 0, 2195, false, false, "2K"},
      {5, 1, 2600, false, false, "XP"},
      {5, 2, 3790, true, true, "XP64"},
      {5, 2, 3790, false, true, "Server 2003 R2"},
      {5, 2, 3790, false, false, "Server 2003"},
      {5, 3, 0, false, false, "XP+"},
      {6, 0, 6002, true, false, "Vista64"},
      {6, 0, 6002, false, false, "Vista"},
      {6, 1, 7601, true, false, "7"},
      {6, 1, 7601, false, false, "7-32"},
      {6, 2, 9200, true, false, "8"},
      {6, 2, 9200, false, false, "8-32"},
      {6, 3, 9600, false, false, "8.1"},
      {6, 4, 0, true, false, "8.1+"},
      {10, 0, 19045, true, false, "10"},
      {10, 0, 21999, false, false, "10"},
      {10, 0, 22000, true, false, "11"},
      {10, 0, 0x00015A1F, true, false, "11"},  // build 88607: only the low 16 bits count
      {10, 0, 0xFFFF0001, true, false, "10"},
      {10, 1, 0, true, false, "11+"},
      {7, 1, 5, true, false, "7.1.5"},
      {11, 2, 0x12345678, true, false, "11.2.22136"},
  };
  // Windows 10.0 is split at build 22000 using only the low 16 bits: 0x00015A1F gives 0x5A1F =
  // 23071, so "11", and 0xFFFF0001 gives 1, so "10"; unknown majors print major.minor.low16, as
  // 0x12345678 becomes 22136.
  for (const auto& c : cases) {
    EXPECT_EQ(WindowsVersionText(c.major, c.minor, c.build, c.is64, c.serverR2), c.text)
        << c.major << "." << c.minor << "." << c.build << " 64-bit=" << c.is64;
  }
}

TEST(DeviceDescription, LinuxSystemAndUserAgent) {
  // The test host is Linux, so DescribeOs reports it.
  OsDescription os = DescribeOs();
  EXPECT_EQ(os.os, "Linux");
  // The boolean alone picks Win64 or Win32, whatever the system name is, as the Linux case shows.
  EXPECT_EQ(UserAgentText({"Windows", "10"}, true), "Mozilla/5.0(Windows 10; Win64;)");
  EXPECT_EQ(UserAgentText({"Windows", "7-32"}, false), "Mozilla/5.0(Windows 7-32; Win32;)");
  EXPECT_EQ(UserAgentText(os, true), "Mozilla/5.0(Linux " + os.osVersion + "; Win64;)");
}

TEST(DeviceDescription, LocaleGivenOrTheUsers) {
  // LC_ALL and LC_MESSAGES are unset for this test so that LANG alone gives the user's locale; the
  // ".UTF-8" suffix does not reach the locale text.
  test::ScopedEnv all("LC_ALL", std::nullopt);
  test::ScopedEnv messages("LC_MESSAGES", std::nullopt);
  test::ScopedEnv lang("LANG", "de_DE.UTF-8");
  struct Case {
    const char* given;
    const char* locale;
    const char* language;
    const char* country;
  } cases[] = {
      {"", "de_DE", "de", "DE"},
      {"zh_CN", "zh_CN", "zh", "CN"},
      {"pt_BR_x", "pt_BR_x", "pt", "BR_x"},  // the country is everything after the first "_"
      {"fr", "de_DE", "de", "DE"},           // no "_": the user's locale
  };
  for (const auto& c : cases) {
    LocaleTexts texts = DescribeLocale(c.given);
    EXPECT_EQ(texts.locale, c.locale) << c.given;
    EXPECT_EQ(texts.language, c.language) << c.given;
    EXPECT_EQ(texts.country, c.country) << c.given;
  }
  // With LANG "xx" the user's locale has no "_", and all three texts come back empty rather than
  // "xx" as the language.
  test::ScopedEnv unknown("LANG", "xx");  // a language without a known country
  LocaleTexts texts = DescribeLocale("");
  // Concatenating the three texts checks in one step that every one of them is empty.
  EXPECT_EQ(texts.locale + texts.language + texts.country, "");
}

TEST(DeviceId, UpperCaseGuidFormEveryTimeNew) {
  // Upper-case hex in 8-4-4-4-12 groups, with the version digit 4 and a variant digit from 8 to B.
  const std::regex format("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  // The second pass makes the random source fail; ids must still have the same form and still
  // differ from one another.
  for (bool sourceFails : {false, true}) {
    // The optional holds the failing source only for the second pass and destroys it at the end of
    // that iteration.
    std::optional<test::ScopedRandomSource> failing;
    if (sourceFails)
      failing.emplace(test::ScopedRandomSource::kAlwaysFails);
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
      std::string id = NewDeviceId();
      EXPECT_TRUE(std::regex_match(id, format)) << id << (sourceFails ? " (source fails)" : "");
      seen.insert(id);
    }
    // Fifty calls must give fifty distinct ids.
    EXPECT_EQ(seen.size(), 50u);
  }
}

}  // namespace
