// The records the core builds, byte for byte as the collector receives them, and the rules
// that refuse a record.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "analytics/core/sdk.h"
#include "tests/analytics/analytics_test_support.h"
#include "tests/servers/collector.h"
#include "tests/test_util.h"

namespace {

using analytics_core::PropertiesNode;
using analytics_core::Sdk;

// The "lib" object that every record in these tests carries at its top level, with its keys in the
// same sorted order as the rest of the record.
const std::string kLib = R"("lib":{"$lib":"cpp","$lib_method":"code","$lib_version":"0.9"})";
// Preset properties that open the "properties" object of track and signup records; the profile
// records expected below carry no such keys.
const std::string kSuper = R"("$lib":"cpp","$lib_version":"0.9")";

// Wall-clock milliseconds since the epoch, the same unit as a record's "time", so a masked time
// can be bounded by two readings of it.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Properties fixed in time: "$time" 1 000 000 000 s and 5 ms.
PropertiesNode AtFixedTime() {
  PropertiesNode properties;
  // "$time" does not stay among the properties: the core turns it into the record's top-level
  // "time", 1000000000 s × 1000 + 5 ms = 1000000000005.
  properties.SetDateTime("$time", 1000000000, 5);
  return properties;
}

// Each test gets a fresh data folder, a fresh collector and the UTC time zone; SetUp starts the
// one SDK instance as "device-1", and TearDown ends it so the next test can start its own.
class SdkRecords : public testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp stops the test before its body runs, so no test works on a missing
    // instance.
    ASSERT_TRUE(Sdk::Init(dir_.Path(), collector_.Url(), "device-1", false));
  }
  void TearDown() override { Sdk::Shutdown(); }

  // Uploads the one queued record and returns it as the collector received it.
  std::string FlushOne() {
    // Counting batches before the flush lets FlushOne demand exactly one new upload, whatever
    // earlier flushes sent.
    const size_t before = collector_.Batches().size();
    EXPECT_TRUE(Sdk::Flush());
    const auto batches = collector_.Batches();
    if (batches.size() != before + 1) {
      // Returning an empty string after the failure makes the caller's comparison fail too,
      // instead of reading a batch that is not there.
      ADD_FAILURE() << "expected one more upload, got " << batches.size() - before;
      return "";
    }
    const auto& batch = batches.back();
    EXPECT_EQ(batch.error, "");
    EXPECT_EQ(batch.records.size(), 1u);
    // The batch text is a JSON array holding one record, so dropping its first and last characters
    // leaves the record: "[{"a":1}]" gives {"a":1}.
    return batch.text.substr(1, batch.text.size() - 2);
  }

  // FlushOne with the random track id (and, when asked, the current time) masked out.
  // A masked time must be the clock's time during the test.
  analytics_test::MaskedRecord FlushOneMasked(bool maskTime) {
    // The expected texts below hold 0 where the track id, and a masked time, were.
    auto masked = analytics_test::Mask(FlushOne(), maskTime);
    if (maskTime) {
      // The time must fall between the fixture's creation and now, which proves it was taken from
      // the clock during this test.
      EXPECT_GE(masked.time, testStart_);
      EXPECT_LE(masked.time, NowMs());
    }
    return masked;
  }

  // Set when the fixture is built, before SetUp, so it is earlier than any record's time.
  const int64_t testStart_ = NowMs();
  // Date-time properties are written as local time, so UTC pins "when" to "2001-09-09
  // 01:46:40.005" on any machine.
  analytics_test::ScopedTimeZone utc_{"UTC"};
  test::TempDir dir_;
  test::Collector collector_;
};

// One record holding every property type is compared whole, which also fixes the sorted key order,
// the escaping and how numbers are written.
TEST_F(SdkRecords, TrackRecordIsExact) {
  PropertiesNode properties = AtFixedTime();
  properties.SetNumber("price", 12.5);
  // Numbers are written with six significant digits, so 1234567 becomes 1.23457e+06, while 12.5
  // and 3 stay as given.
  properties.SetNumber("big", 1234567.0);
  properties.SetNumber("count", 3);
  properties.SetString("name", "say \"hi\"\\");
  properties.SetBool("ok", true);
  properties.SetList("tags", {"a", "b"});
  properties.SetDateTime("when", 1000000000, 5);
  // "$project" leaves the properties and becomes the top-level "project" of the record.
  properties.SetString("$project", "p1");
  ASSERT_TRUE(Sdk::Track("Buy", properties));

  const auto record = analytics_test::Mask(FlushOne(), false);
  EXPECT_EQ(record.text,
            R"({"_track_id":0,"distinct_id":"device-1","event":"Buy",)" + kLib +
                R"(,"project":"p1","properties":{)" + kSuper +
                R"(,"big":1.23457e+06,"count":3,"name":"say \"hi\"\\","ok":true,"price":12.5,)"
                R"("tags":["a","b"],"when":"2001-09-09 01:46:40.005"},"time":1000000000005,)"
                R"("type":"track"})");
  // Two random digits, three random digits, four digits of the clock.
  EXPECT_GE(record.trackId, 0);
  // The nine-digit id is two random digits, then three random digits, then four clock digits; for
  // 981234567, 981234567 / 10000000 = 98 and 981234567 / 10000 % 1000 = 123.
  EXPECT_LT(record.trackId, 1000000000);
  EXPECT_LE(record.trackId / 10000000, 98);
  EXPECT_LE(record.trackId / 10000 % 1000, 998);
}

// One kind of record: the call that queues it, the exact text expected after masking, and whether
// its time comes from the clock and must be masked.
struct KindCase {
  const char* name;
  std::function<bool()> add;
  std::string record;
  bool timeIsNow;
};

// Calls with a PropertiesNode take "$time" from it; the key-and-value overloads and a track
// without properties get the current time instead.
TEST_F(SdkRecords, EveryKindOfRecord) {
  // Fragments shared by the expected texts; profile records have no "event" and no preset "$lib"
  // properties.
  const std::string head = R"({"_track_id":0,"distinct_id":"device-1",)";
  const std::string fixedTime = R"(,"time":1000000000005,"type":)";
  // A masked clock time reads as 0.
  const std::string now = R"(,"time":0,"type":)";
  const KindCase cases[] = {
      {"track without properties", [] { return Sdk::Track("Open", PropertiesNode()); },
       head + R"("event":"Open",)" + kLib + R"(,"properties":{)" + kSuper + "}" + now +
           R"("track"})",
       true},
      {"installation", [] { return Sdk::TrackInstallation("KtEventActivity", AtFixedTime()); },
       head + R"("event":"KtEventActivity",)" + kLib +
           R"(,"properties":{"$ios_install_source":"",)" + kSuper + "}" + fixedTime + R"("track"})",
       false},
      {"installation with its own source",
       [] {
         PropertiesNode properties = AtFixedTime();
         properties.SetString("$ios_install_source", "given");
         return Sdk::TrackInstallation("KtEventActivity", properties);
       },
       head + R"("event":"KtEventActivity",)" + kLib +
           R"(,"properties":{"$ios_install_source":"given",)" + kSuper + "}" + fixedTime +
           R"("track"})",
       false},
      {"profile_set of a set",
       [] {
         PropertiesNode properties = AtFixedTime();
         properties.SetNumber("vip", 1);
         return Sdk::ProfileSet(properties);
       },
       head + kLib + R"(,"properties":{"vip":1})" + fixedTime + R"("profile_set"})", false},
      {"profile_set of a string", [] { return Sdk::ProfileSet("name", "Ann"); },
       head + kLib + R"(,"properties":{"name":"Ann"})" + now + R"("profile_set"})", true},
      {"profile_set of an int", [] { return Sdk::ProfileSet("age", 30); },
       head + kLib + R"(,"properties":{"age":30})" + now + R"("profile_set"})", true},
      {"profile_set of a double", [] { return Sdk::ProfileSet("score", 2.5); },
       head + kLib + R"(,"properties":{"score":2.5})" + now + R"("profile_set"})", true},
      {"profile_set_once of a set",
       [] {
         PropertiesNode properties = AtFixedTime();
         // Zero seconds and zero milliseconds is the epoch, written "1970-01-01 00:00:00.000" in
         // UTC.
         properties.SetDateTime("first", 0, 0);
         return Sdk::ProfileSetOnce(properties);
       },
       head + kLib + R"(,"properties":{"first":"1970-01-01 00:00:00.000"})" + fixedTime +
           R"("profile_set_once"})",
       false},
      {"profile_set_once of a string", [] { return Sdk::ProfileSetOnce("from", "web"); },
       head + kLib + R"(,"properties":{"from":"web"})" + now + R"("profile_set_once"})", true},
      {"profile_set_once of an int", [] { return Sdk::ProfileSetOnce("n", -1); },
       head + kLib + R"(,"properties":{"n":-1})" + now + R"("profile_set_once"})", true},
      {"profile_set_once of a double", [] { return Sdk::ProfileSetOnce("d", 0.5); },
       head + kLib + R"(,"properties":{"d":0.5})" + now + R"("profile_set_once"})", true},
      {"profile_increment of a set",
       [] {
         PropertiesNode properties = AtFixedTime();
         properties.SetNumber("visits", 2);
         return Sdk::ProfileIncrement(properties);
       },
       head + kLib + R"(,"properties":{"visits":2})" + fixedTime + R"("profile_increment"})",
       false},
      {"profile_increment of one key", [] { return Sdk::ProfileIncrement("visits", 1); },
       head + kLib + R"(,"properties":{"visits":1})" + now + R"("profile_increment"})", true},
      {"profile_append", [] { return Sdk::ProfileAppend("apps", "x"); },
       head + kLib + R"(,"properties":{"apps":["x"]})" + now + R"("profile_append"})", true},
  };
  // Each record is queued and flushed on its own, so FlushOne sees exactly one record per case.
  for (const auto& c : cases) {
    ASSERT_TRUE(c.add()) << c.name;
    EXPECT_EQ(FlushOneMasked(c.timeIsNow).text, c.record) << c.name;
  }
}

// A login queues its own "$SignUp" record, and every later record, profile records included, is
// sent under the login id and marked "$is_login_id".
TEST_F(SdkRecords, LoginMovesLaterRecordsToTheLoginId) {
  // The signup record carries the previous id as "original_id" and takes the current time.
  ASSERT_TRUE(Sdk::Login("user-7"));
  EXPECT_EQ(FlushOneMasked(true).text,
            R"({"_track_id":0,"distinct_id":"user-7","event":"$SignUp",)" + kLib +
                R"(,"original_id":"device-1","properties":{)" + kSuper +
                R"(},"time":0,"type":"track_signup"})");

  ASSERT_TRUE(Sdk::Track("After", AtFixedTime()));
  EXPECT_EQ(FlushOneMasked(false).text,
            R"({"_track_id":0,"distinct_id":"user-7","event":"After",)" + kLib +
                R"(,"properties":{"$is_login_id":true,)" + kSuper +
                R"(},"time":1000000000005,"type":"track"})");

  ASSERT_TRUE(Sdk::ProfileSet("a", "b"));
  EXPECT_EQ(FlushOneMasked(true).text, R"({"_track_id":0,"distinct_id":"user-7",)" + kLib +
                                           R"(,"properties":{"$is_login_id":true,"a":"b"},)"
                                           R"("time":0,"type":"profile_set"})");

  // A second login uses the first login id as its original, and its signup record is already
  // marked as a login id.
  ASSERT_TRUE(Sdk::Login("user-8"));
  EXPECT_EQ(FlushOneMasked(true).text,
            R"({"_track_id":0,"distinct_id":"user-8","event":"$SignUp",)" + kLib +
                R"(,"original_id":"user-7","properties":{"$is_login_id":true,)" + kSuper +
                R"(},"time":0,"type":"track_signup"})");
}

// Registered super properties enter track and signup records, while a property given with the call
// wins over a super property of the same key.
TEST_F(SdkRecords, SuperPropertiesGoIntoTrackRecordsOnly) {
  PropertiesNode super;
  super.SetString("kt_app_id", "app");
  super.SetString("shared", "super");
  Sdk::RegisterSuperProperties(super);

  PropertiesNode given = AtFixedTime();
  given.SetString("shared", "given");
  ASSERT_TRUE(Sdk::Track("E", given));
  EXPECT_EQ(FlushOneMasked(false).text,
            R"({"_track_id":0,"distinct_id":"device-1","event":"E",)" + kLib +
                R"(,"properties":{)" + kSuper +
                R"(,"kt_app_id":"app","shared":"given"},"time":1000000000005,"type":"track"})");

  // Profile records get none of the super properties.
  ASSERT_TRUE(Sdk::ProfileSet("x", 1));
  EXPECT_EQ(FlushOneMasked(true).text, R"({"_track_id":0,"distinct_id":"device-1",)" + kLib +
                                           R"(,"properties":{"x":1},"time":0,)"
                                           R"("type":"profile_set"})");

  ASSERT_TRUE(Sdk::Login("user-1"));
  const std::string signup = FlushOne();
  // The signup record has no given properties, so "shared" keeps its super value.
  EXPECT_NE(signup.find(R"("kt_app_id":"app","shared":"super")"), std::string::npos) << signup;

  // Clearing drops only the registered keys; the preset keys and the login stay.
  Sdk::ClearSuperProperties();
  ASSERT_TRUE(Sdk::Track("E", AtFixedTime()));
  EXPECT_EQ(FlushOneMasked(false).text, R"({"_track_id":0,"distinct_id":"user-1","event":"E",)" +
                                            kLib + R"(,"properties":{"$is_login_id":true,)" +
                                            kSuper + R"(},"time":1000000000005,"type":"track"})");
}

// One refused call and the single stderr line it must print.
struct RefusalCase {
  const char* name;
  std::function<bool()> add;
  std::string message;
};

// A record with one numeric property under `key`, so each case tests only that key.
PropertiesNode WithKey(const std::string& key) {
  PropertiesNode properties;
  properties.SetNumber(key, 1);
  return properties;
}

TEST_F(SdkRecords, RuleViolationsDropTheWholeRecord) {
  // One byte over the 100-byte limit for keys and event names.
  const std::string longName(101, 'a');
  const RefusalCase cases[] = {
      {"key starting with a digit", [] { return Sdk::Track("E", WithKey("1abc")); },
       "The Property Key need to be a valid variable name."},
      {"empty key", [] { return Sdk::Track("E", WithKey("")); },
       "The Property Key is empty or too long, max length is 100"},
      {"key of 101 bytes", [&] { return Sdk::Track("E", WithKey(longName)); },
       "The Property Key is empty or too long, max length is 100"},
      {"key with a dash", [] { return Sdk::Track("E", WithKey("a-b")); },
       "The Property Key need to be a valid variable name."},
      {"key with a non-ASCII letter", [] { return Sdk::Track("E", WithKey("caf\xc3\xa9")); },
       "The Property Key need to be a valid variable name."},
      {"bad key in a profile record", [] { return Sdk::ProfileSet(WithKey("a b")); },
       "The Property Key need to be a valid variable name."},
      {"empty event name", [] { return Sdk::Track("", PropertiesNode()); },
       "The Event Name is empty or too long, max length is 100"},
      {"event name of 101 bytes", [&] { return Sdk::Track(longName, PropertiesNode()); },
       "The Event Name is empty or too long, max length is 100"},
      {"event name starting with a digit", [] { return Sdk::Track("9lives", PropertiesNode()); },
       "The Event Name need to be a valid variable name."},
      {"$time as a string",
       [] {
         PropertiesNode properties;
         properties.SetString("$time", "2001-09-09");
         return Sdk::Track("E", properties);
       },
       "The property '$time' should be DateTime type."},
      {"$project as a number",
       [] {
         PropertiesNode properties;
         properties.SetNumber("$project", 1);
         return Sdk::Track("E", properties);
       },
       "The property '$project' should be String type."},
  };
  // Each refused call must return false and print exactly its message plus a newline.
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.add()) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message + "\n") << c.name;
  }
  // With every record refused nothing is queued, so the flush succeeds and sends no request.
  EXPECT_TRUE(Sdk::Flush());
  EXPECT_TRUE(collector_.Batches().empty());
}

// The edges of the rules: 100 bytes is accepted for keys and event names, and "$" and "_" may
// begin a name or appear inside it.
TEST_F(SdkRecords, NamesWithinTheRulesAreAccepted) {
  PropertiesNode properties = AtFixedTime();
  for (const std::string& key :
       std::vector<std::string>{"$abc", "_a1", "A", std::string(100, 'k'), "z$_9"})
    properties.SetBool(key, true);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Sdk::Track(std::string(100, 'E'), properties));
  EXPECT_TRUE(Sdk::Track("$Event_1", properties));
  // Accepted names print nothing at all.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(Sdk::Flush());
  EXPECT_EQ(collector_.Records().size(), 2u);
}

// A string too long for SetString is refused when it is set, and the record still goes out with
// its other properties.
TEST_F(SdkRecords, RefusedStringLeavesTheRestOfTheRecord) {
  PropertiesNode properties = AtFixedTime();
  testing::internal::CaptureStderr();
  properties.SetString("bad", std::string(8193, 'x'));
  // The refusal message is captured and dropped so that it does not show in the test output.
  testing::internal::GetCapturedStderr();
  properties.SetString("good", "\t");
  ASSERT_TRUE(Sdk::Track("E", properties));
  const std::string record = FlushOne();
  EXPECT_EQ(record.find("\"bad\""), std::string::npos);
  // A tab is escaped as \t in the record.
  EXPECT_NE(record.find(R"("good":"\t")"), std::string::npos) << record;
}

// A second Init returns true but changes nothing: the record still goes to the first collector as
// "device-1", not to the down URL as "other".
TEST_F(SdkRecords, SecondInitKeepsTheFirstInstance) {
  test::TempDir otherDir;
  EXPECT_TRUE(Sdk::Init(otherDir.Path(), test::Collector::DownUrl(), "other", true));
  ASSERT_TRUE(Sdk::Track("E", AtFixedTime()));
  EXPECT_EQ(FlushOneMasked(false).text, R"({"_track_id":0,"distinct_id":"device-1","event":"E",)" +
                                            kLib + R"(,"properties":{)" + kSuper +
                                            R"(},"time":1000000000005,"type":"track"})");
}

// No fixture here, so no instance exists until an Init succeeds.
TEST(SdkLifecycle, DistinctIdRuleAtInit) {
  test::TempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {"", "The Distinct ID is empty."},
      {std::string(256, 'd'), "The Distinct ID is too long, max length is 255."},
  };
  for (const auto& [id, message] : cases) {
    testing::internal::CaptureStderr();
    // An empty collector URL is accepted, which shows the distinct id alone decides the outcome
    // here.
    EXPECT_FALSE(Sdk::Init(dir.Path(), "", id, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), message + "\n");
  }
  // Both Inits failed, so no instance exists and Track is refused.
  EXPECT_FALSE(Sdk::Track("E", PropertiesNode()));
  // 255 bytes is the longest distinct id accepted.
  EXPECT_TRUE(Sdk::Init(dir.Path(), "", std::string(255, 'd'), false));
  EXPECT_TRUE(Sdk::Track("E", PropertiesNode()));
  Sdk::Shutdown();
}

TEST(SdkLifecycle, OriginalIdRuleAtLogin) {
  test::TempDir dir;
  ASSERT_TRUE(Sdk::Init(dir.Path(), "", "device-1", false));
  // An empty login id is taken as the new distinct id, so the next login has no original.
  EXPECT_TRUE(Sdk::Login(""));
  testing::internal::CaptureStderr();
  // Login needs a non-empty current id to send as "original_id", and the empty one left by the
  // previous login is refused.
  EXPECT_FALSE(Sdk::Login("user-1"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "The Original ID is empty.\n");
  Sdk::Shutdown();
}

// Before Init and after Shutdown every call must refuse or do nothing, and nothing may reach the
// collector or the staging file.
TEST(SdkLifecycle, NothingHappensWithoutAnInstance) {
  test::TempDir dir;
  test::Collector collector;
  // The same calls are run in both states.
  auto everything = [] {
    PropertiesNode properties;
    properties.SetNumber("n", 1);
    EXPECT_FALSE(Sdk::Track("E", properties));
    EXPECT_FALSE(Sdk::Login("user"));
    EXPECT_FALSE(Sdk::TrackInstallation("E", properties));
    EXPECT_FALSE(Sdk::ProfileSet(properties));
    EXPECT_FALSE(Sdk::ProfileSetOnce("k", "v"));
    EXPECT_FALSE(Sdk::ProfileIncrement("k", 1));
    EXPECT_FALSE(Sdk::ProfileAppend("k", "v"));
    Sdk::RegisterSuperProperties(properties);
    Sdk::ClearSuperProperties();
    EXPECT_FALSE(Sdk::Flush());
    Sdk::Shutdown();
  };
  everything();  // before Init
  // An instance that queued nothing leaves no records behind when it shuts down.
  ASSERT_TRUE(Sdk::Init(dir.Path(), collector.Url(), "device-1", false));
  Sdk::Shutdown();
  everything();  // after Shutdown
  EXPECT_TRUE(collector.Batches().empty());
  // The staging file must have no content after both runs.
  EXPECT_EQ(test::ReadFile(dir / Sdk::kStagingFileName), "");
}

}  // namespace
