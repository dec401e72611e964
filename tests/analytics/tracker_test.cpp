// The tracker against a real collector: what each kind of event sends, when it is uploaded,
// what is refused, the profile updates and the identity the records go out under.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "analytics/core/sdk.h"
#include "analytics/tracker/device_description.h"
#include "analytics/tracker/kt_tracker_wrapper.h"
#include "tests/analytics/analytics_test_support.h"
#include "tests/analytics/tracker_test_support.h"

namespace {

using namespace keltori::tracking;
namespace fs = std::filesystem;

// The app name also names the staging file, the data folder and the configuration file that the
// tests read or write.
constexpr char kApp[] = "TestApp";

Json::Value Parse(const std::string& json) {
  Json::Value value;
  // The result of parse is not checked; every text handed to Parse here is a literal in this file.
  Json::Reader().parse(json, value);
  return value;
}

// Every member of `expected` (a JSON object) is in `actual` with the same value.
void ExpectHolds(const Json::Value& actual, const std::string& expected) {
  // Only the members of expected are compared, so extra members in actual pass; the tests pair
  // this with ExpectLacks or a size check.
  Json::Value want = Parse(expected);
  for (const std::string& key : want.getMemberNames()) {
    EXPECT_TRUE(actual.isMember(key)) << key << " missing in " << actual.toStyledString();
    EXPECT_EQ(actual[key], want[key]) << key;
  }
}

void ExpectLacks(const Json::Value& actual, const std::vector<std::string>& keys) {
  for (const std::string& key : keys)
    EXPECT_FALSE(actual.isMember(key)) << key << " should be absent";
}

// A context carrying the A/B group value for one event type only.
KtContextProperties AbGroup(const std::string& value, KtEventType type) {
  KtContextProperties context;
  context.setProperty(value, {static_cast<int>(type)});
  return context;
}

class Tracker : public testing::Test {
 protected:
  // The tracker is shut down, making its final upload, in the destructor body, before any member
  // such as the collector or the home directory is destroyed.
  ~Tracker() override { tracker_.reset(); }

  // All five fields are filled; clearing even appStore keeps the tracker from starting, as the
  // last test shows.
  TrackerConfig Config(const std::string& serverUrl) {
    TrackerConfig config;
    config.appName = kApp;
    config.appVersion = "2.0";
    config.appStore = "test-store";
    config.dlAppId = "Quorvane";
    config.serverUrl = serverUrl;
    return config;
  }

  // Replacing tracker_ destroys any previous tracker, and with it runs that tracker's shutdown;
  // the tests call Stop first.
  void Start(const std::string& serverUrl) {
    tracker_ = KtTrackerWrapper::create(Config(serverUrl));
  }
  // Shutting the tracker down makes its final upload.
  void Stop() { tracker_.reset(); }
  // Counts the records queued but not yet uploaded; it needs a started tracker.
  int Pending() const { return tracker_->impl()->pendingCount(); }
  // An absent staging file reads as "", meaning nothing is kept for a later run.
  std::string Staged() const {
    return fs::exists(home_.StagingFile(kApp)) ? test::ReadFile(home_.StagingFile(kApp)) : "";
  }

  // UTC fixes the date-time texts, so 1700000000 seconds reads as 2023-11-14 22:13:20.
  analytics_test::ScopedTimeZone utc_{"UTC"};
  // The zh_CN locale from LANG, with LC_ALL and LC_MESSAGES unset, gives the kt_l10n_* values the
  // records are checked against.
  test::ScopedEnv lang_{"LANG", "zh_CN.UTF-8"};
  test::ScopedEnv lcAll_{"LC_ALL", std::nullopt};
  test::ScopedEnv lcMessages_{"LC_MESSAGES", std::nullopt};
  test::TrackerHome home_;
  test::Collector collector_;
  std::shared_ptr<KtTrackerWrapper> tracker_;
  // An empty context, for calls that add no context properties.
  const KtContextProperties none_;
};

TEST_F(Tracker, DeferredKindsWaitForTheNextImmediateSend) {
  Start(collector_.Url());
  tracker_->trackClick({.name = "install"}, none_);
  tracker_->trackView({.name = "progress"}, none_);
  tracker_->trackTask({.name = "download"}, none_);
  // Click, view and task records are only queued, so no batch has reached the collector yet.
  EXPECT_TRUE(collector_.Batches().empty()) << "deferred records wait in the queue";
  EXPECT_EQ(Pending(), 3);

  // An immediate kind takes everything queued with it (on a send thread of its own while
  // no upload has succeeded yet).
  tracker_->trackUninstall("gone", none_);
  // The first immediate send runs on its own thread, so the test polls until the queue is empty
  // and a batch has arrived.
  ASSERT_TRUE(test::Eventually([&] { return Pending() == 0 && !collector_.Batches().empty(); }));
  ASSERT_EQ(collector_.Batches().size(), 1u);
  // The batch keeps the order of the calls, with the immediate record last.
  EXPECT_EQ(
      test::EventNames(collector_.Batches()[0].records),
      (std::vector<std::string>{"KtEventClick", "KtEventView", "KtEventTask", "KtEventUninstall"}));

  // Uploads now succeed, so the next immediate send runs on the caller's thread.
  tracker_->trackTask({.name = "install"}, none_);
  // This send happens on the calling thread, so the second batch is checked at once, without
  // polling.
  tracker_->trackUpdate({.op = KtUpdateOp::UpdateCheck}, none_);
  ASSERT_EQ(collector_.Batches().size(), 2u);
  EXPECT_EQ(test::EventNames(collector_.Batches()[1].records),
            (std::vector<std::string>{"KtEventTask", "KtEventUpdate"}));

  // With nothing pending an immediate kind does not count its own record: it waits, and
  // is kept for the next run when nothing else comes.
  tracker_->trackCrash("boom");
  // The crash record is neither uploaded on its own nor by the shutdown.
  EXPECT_EQ(collector_.Batches().size(), 2u);
  Stop();
  EXPECT_EQ(collector_.Batches().size(), 2u);
  // It is kept in the staging file instead, as one JSON line holding its event name.
  EXPECT_NE(Staged().find("\"event\":\"AppCrashed\""), std::string::npos) << Staged();
}

TEST_F(Tracker, ShutdownUploadsDeferredRecordsWithTheSuperProperties) {
  Start(collector_.Url());
  for (int i = 0; i < 10; ++i) {
    tracker_->trackTask({.name = "step" + std::to_string(i),
                         .reason = "why",
                         .elapsed = 12.5f,
                         .result = KtResult::Success},
                        AbGroup("IN", KtEventType::Task));
  }
  // Read before Stop, because the identity is compared against what the final upload sent.
  std::string deviceId = tracker_->getPrimaryDistinctId();
  Stop();

  // All ten deferred records go out together in the one batch of the shutdown upload.
  ASSERT_EQ(collector_.Batches().size(), 1u) << "all ten in one batch of the final upload";
  // Index 9 is the last record, step9, checked against the name below.
  const Json::Value record = collector_.Batches()[0].records[9];
  ExpectHolds(record, R"({"type": "track", "event": "KtEventTask",
      "lib": {"$lib": "cpp", "$lib_method": "code", "$lib_version": "0.9"}})");
  EXPECT_EQ(record["distinct_id"].asString(), deviceId);
  // The distinct id of a fresh install is the 36-character device id.
  EXPECT_EQ(deviceId.size(), 36u);
  std::string version = DescribeOs().osVersion;
  // The super properties (app, edition, platform, SDK, system, locale, screen, lib) ride on every
  // event record together with the task's own fields and the A/B group.
  ExpectHolds(record["properties"],
              R"({"kt_app_id": "TestApp", "$app_id": "TestApp", "$app_version": "2.0",
      "kt_app_store": "test-store", "kt_edition": "china", "kt_dlapp_id": "Quorvane",
      "kt_app_platform": "Windows", "kt_track_type": "Client", "kt_sdk_version": "3.3.8",
      "kt_sdk": "WindowsCPP", "$os": "Linux", "$os_version": ")" +
                  version + R"(",
      "kt_l10n_locale": "zh_CN", "kt_l10n_language": "zh", "kt_l10n_country": "CN",
      "$screen_height": 0, "$screen_width": 0, "$lib": "cpp", "$lib_version": "0.9",
      "kt_task_name": "step9", "kt_task_elapsed": 12.5, "kt_task_result": "Success",
      "kt_reason": "why", "$is_first_time": true, "ktc_ab": "IN"})");
  // Fields that were never set are left out rather than sent empty.
  ExpectLacks(record["properties"], {"kt_dlapp_version", "kt_user_id", "kt_aname"});
  // 12 app and system keys, 3 locale keys, 4 screen and lib keys and 6 event keys make 25, so the
  // record holds exactly the keys listed above.
  EXPECT_EQ(record["properties"].size(), 25u) << record["properties"].toStyledString();
}

// The c_* keys are registered for type 3 and B7 for 4 and 9; the cases show clicks get the c_*
// keys, while views and orders get ktc_ab.
TEST_F(Tracker, EventKindsBecomeTheirProperties) {
  Start(collector_.Url());
  KtContextProperties context;
  context.setBoolProperty("c_flag", true, {3});
  // 1700000000123 keeps its milliseconds, giving "…22:13:20.123", while 1700000000 on the next
  // line gives the same second with ".000", so it is taken as seconds.
  context.setDateTimeProperty("c_time", {1700000000123}, {3});
  context.setDateTimeProperty("c_seconds", {1700000000}, {3});
  context.setDoubleProperty("c_ratio", 0.25, {3});
  context.setListProperty("c_list", {"a", "b"}, {3});
  context.setProperty("B7", {4, 9});
  // A full notification with title, plan id and plan type, which the tracker accepts.
  KtEventAppOpenNotification notification{.msgTitle = "hi", .planId = "p1", .planType = "t"};

  // Each case names the record's event, the properties it must hold and the properties it must not
  // carry.
  struct Case {
    std::function<void()> track;
    const char* event;
    const char* holds;
    std::vector<std::string> lacks;
  } cases[] = {
      {[&] { tracker_->trackClick({.name = "b", .tabIndex = 2, .bannerName = "x"}, context); },
       "KtEventClick",
       R"({"kt_name": "b", "kt_click_type": "Button", "kt_tab_index": 2, "kt_banner_name": "x",
           "$is_first_time": true, "c_flag": true, "c_time": "2023-11-14 22:13:20.123",
           "c_seconds": "2023-11-14 22:13:20.000", "c_ratio": 0.25, "c_list": ["a", "b"]})",
       {"kt_title", "kt_banner_index", "ktc_ab"}},
      {[&] { tracker_->trackView({.name = "安装中"}, context); },
       "KtEventView",
       R"({"kt_name": "安装中", "$is_first_time": true, "ktc_ab": "B7"})",
       {"kt_title", "kt_position", "c_flag"}},
      {[&] { tracker_->trackTask({.name = "t", .result = KtResult::Unknown}, none_); },
       "KtEventTask",
       R"({"kt_task_name": "t"})",
       {"kt_task_result", "kt_task_elapsed"}},
      {[&] { tracker_->trackFile({.aname = "f", .size = 0.0f, .width = 7}, none_); },
       "KtEventFile",
       R"({"kt_aname": "f", "kt_width": 7})",
       {"kt_size", "kt_io"}},
      {[&] {
         // Both amounts are set and nonzero; the currency goes out as its text, "USD".
         tracker_->trackOrder(
             {.suitId = "s", .currency = KtCurrency::USD, .originalAmount = 2, .paidAmount = 1.5f},
             context);
       },
       "KtEventOrder",
       R"({"kt_suit_id": "s", "kt_currency": "USD", "kt_original_amount": 2,
           "kt_paid_amount": 1.5, "ktc_ab": "B7"})",
       {"kt_cur_paid_amount", "kt_order_id"}},
      {[&] { tracker_->trackShare({.result = KtResult::Cancelled}, none_); },
       "KtEventShare",
       R"({"kt_result": "Cancelled", "$is_first_time": true})",
       {"kt_channel"}},
      {[&] { tracker_->trackCashier({.cashierName = "c"}, none_); },
       "KtEventCashier",
       R"({"kt_cashier_name": "c"})",
       {"kt_subitem"}},
      {[&] {
         // The update op and result go out as their texts, with the elapsed time as a number.
         tracker_->trackUpdate(
             {.op = KtUpdateOp::UpgrateEnd, .result = KtUpdateResult::Latest, .elapsed = 3}, none_);
       },
       "KtEventUpdate",
       R"({"kt_update_op": "UpgrateEnd", "kt_update_result": "Latest", "kt_elapsed": 3,
           "$is_first_time": true})",
       {}},
      {[&] { tracker_->trackAppOpenNotification(&notification, none_); },
       "AppOpenNotification",
       R"({"$sf_msg_title": "hi", "$sf_plan_id": "p1", "$sf_plan_type": "t"})",
       {"$sf_link_url"}},
      {[&] { tracker_->trackCrash("崩溃"); },
       "AppCrashed",
       R"({"app_crashed_reason": "崩溃"})",
       {"$is_first_time"}},
  };
  // Every record is tracked before the single shutdown upload, which the loop below then searches.
  for (const Case& c : cases)
    c.track();
  Stop();

  std::vector<Json::Value> records = collector_.Records();
  for (const Case& c : cases) {
    // Each kind must give exactly one record of its event name.
    std::vector<Json::Value> found = test::RecordsOf(records, "track", c.event);
    ASSERT_EQ(found.size(), 1u) << c.event;
    // Zero or unset fields, such as a file size of 0 or an Unknown task result, are left out, as
    // the lacks lists show.
    ExpectHolds(found[0]["properties"], c.holds);
    ExpectLacks(found[0]["properties"], c.lacks);
  }
}

TEST_F(Tracker, RefusedRecordsAreNotSentAndNameTheirOperation) {
  Start(collector_.Url());
  // This notification has no plan id, which makes it refused.
  KtEventAppOpenNotification noPlan{.msgTitle = "hi", .planType = "t"};
  // Each call breaks one rule: a missing name, a zero paid amount, a cancelled payment, an empty
  // or out-of-range update, a null or plan-less notification, or an unknown click type.
  struct Case {
    std::function<void()> track;
    const char* line;
  } cases[] = {
      {[&] { tracker_->trackClick({}, none_); }, "Failed to trackClick"},
      {[&] { tracker_->trackView({}, none_); }, "Failed to trackView"},
      {[&] { tracker_->trackTask({.reason = "r"}, none_); }, "Failed to trackTask"},
      {[&] { tracker_->trackFile({.name = "n"}, none_); }, "Failed to trackFile"},
      {[&] {
         tracker_->trackOrder(
             {.suitId = "s", .currency = KtCurrency::CNY, .originalAmount = 1, .paidAmount = 0},
             none_);
       },
       "Failed to trackOrder"},
      {[&] { tracker_->trackPayment({.orderId = "o", .result = KtResult::Cancelled}, none_); },
       "Failed to trackPayment"},
      {[&] { tracker_->trackUpdate({.op = KtUpdateOp::DownloadEnd, .result = {}}, none_); },
       "Failed to trackUpdate"},
      {[&] { tracker_->trackUpdate({.op = static_cast<KtUpdateOp>(7)}, none_); },
       "Failed to trackUpdate"},
      {[&] { tracker_->trackAppOpenNotification(nullptr, none_); },
       "Failed to trackAppOpenNotification"},
      {[&] { tracker_->trackAppOpenNotification(&noPlan, none_); },
       "Failed to trackAppOpenNotification"},
      {[&] { tracker_->trackClick({.name = "n", .clickType = static_cast<ClickType>(9)}, none_); },
       "Failed to trackClick"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    c.track();
    // A refused call prints exactly one line naming its tracking method and nothing else.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(c.line) + "\n");
  }
  // No refused record reached the queue.
  EXPECT_EQ(Pending(), 0);
  // Refusals leave the tracker working; this record is the only one uploaded.
  tracker_->trackTask({.name = "still works"}, none_);
  Stop();
  std::vector<Json::Value> records = collector_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["properties"]["kt_task_name"].asString(), "still works");
}

TEST_F(Tracker, ActivityAndPaymentUpdateTheProfile) {
  Start(collector_.Url());
  tracker_->trackActivity(none_);
  tracker_->trackActivity(none_);
  tracker_->trackPayment({.orderId = "o1",
                          .currency = KtCurrency::CNY,
                          .originalAmount = 10,
                          .paidAmount = 9.5f,
                          .paidPlatform = KtPaidPlatform::Alipay,
                          .result = KtResult::Success},
                         none_);
  Stop();

  std::vector<Json::Value> records = collector_.Records();
  // Each call to trackActivity sends its own record.
  std::vector<Json::Value> activities = test::RecordsOf(records, "track", "KtEventActivity");
  ASSERT_EQ(activities.size(), 2u);
  // The install source is a fixed text, and the store and system come from the configuration and
  // the host.
  ExpectHolds(activities[0]["properties"],
              R"({"$ios_install_source": "android_id=123##imei=1234##mac=123",
                  "kt_app_store": "test-store", "$is_first_time": true, "$os": "Linux"})");
  // The user agent is built from the host system, which here is Linux.
  EXPECT_TRUE(
      activities[0]["properties"]["$user_agent"].asString().starts_with("Mozilla/5.0(Linux "));

  std::vector<Json::Value> once = test::RecordsOf(records, "profile_set_once");
  std::vector<Json::Value> set = test::RecordsOf(records, "profile_set");
  std::vector<Json::Value> increments = test::RecordsOf(records, "profile_increment");
  // Each activity sends three set-once and seven set records; the payment adds one of each and two
  // increments.
  EXPECT_EQ(once.size(), 2u * 3 + 1) << "visit times and install source twice, first payment";
  EXPECT_EQ(set.size(), 2u * 7 + 1);
  ASSERT_EQ(increments.size(), 2u);
  // The paid count goes up by one, then the consumption by the paid amount, 9.5, not by the
  // original 10.
  EXPECT_EQ(increments[0]["properties"], Parse(R"({"kt_paid_count": 1})"));
  EXPECT_EQ(increments[1]["properties"], Parse(R"({"kt_consumption": 9.5})"));
  for (const Json::Value& record : set) {
    // Profile records carry one key each and no super properties.
    ASSERT_EQ(record["properties"].size(), 1u) << "one key per profile record";
    EXPECT_FALSE(record["properties"].isMember("$lib")) << "no super properties";
  }
  // The second set record of the first activity carries the system name.
  ExpectHolds(set[1]["properties"], R"({"kt_os": "Linux"})");
  std::string firstVisit = once[0]["properties"]["$first_visit_time"].asString();
  // "YYYY-MM-DD HH:MM:SS.mmm" is 23 characters long.
  EXPECT_EQ(firstVisit.size(), 23u) << "a date-time down to the millisecond: " << firstVisit;
}

TEST_F(Tracker, LoginSendsAsTheUserUntilTheCollectorChanges) {
  Start(collector_.Url());
  std::string deviceId = tracker_->getPrimaryDistinctId();
  tracker_->trackLogin({.id = "user-1", .type = KtUserType::Email, .vipLevel = 3}, true, "", none_);
  tracker_->trackTask({.name = "after login"}, none_);
  Stop();

  std::vector<Json::Value> records = collector_.Records();
  // The sign-up record links the device id, as original_id, to the user id.
  std::vector<Json::Value> signup = test::RecordsOf(records, "track_signup");
  ASSERT_EQ(signup.size(), 1u);
  EXPECT_EQ(signup[0]["original_id"].asString(), deviceId);
  EXPECT_EQ(signup[0]["distinct_id"].asString(), "user-1");
  std::vector<Json::Value> login = test::RecordsOf(records, "track", "KtEventLogin");
  ASSERT_EQ(login.size(), 1u);
  ExpectHolds(login[0]["properties"],
              R"({"kt_user_id": "user-1", "kt_login_id": "user-1", "kt_type": "email",
                  "kt_result": "Success"})");
  std::vector<Json::Value> task = test::RecordsOf(records, "track", "KtEventTask");
  ASSERT_EQ(task.size(), 1u);
  // Records after the login go out under the user id, marked as a login id.
  EXPECT_EQ(task[0]["distinct_id"].asString(), "user-1");
  ExpectHolds(task[0]["properties"], R"({"$is_login_id": true, "kt_user_id": "user-1"})");

  // The next run keeps the login with the same collector...
  Start(collector_.Url());
  tracker_->trackTask({.name = "same collector"}, none_);
  Stop();
  EXPECT_EQ(collector_.Records().back()["distinct_id"].asString(), "user-1");

  // ...and starts over under the device id with another one.
  test::Collector other;
  Start(other.Url());
  EXPECT_EQ(tracker_->getPrimaryDistinctId(), deviceId);
  tracker_->trackTask({.name = "new collector"}, none_);
  Stop();
  ASSERT_EQ(other.Records().size(), 1u);
  EXPECT_EQ(other.Records()[0]["distinct_id"].asString(), deviceId);
  // Nothing of the earlier login is sent to the new collector.
  ExpectLacks(other.Records()[0]["properties"], {"kt_user_id", "$is_login_id"});
}

TEST_F(Tracker, AStoredIdBreakingTheIdRuleIsReplacedAndRecordsGoOut) {
  // The configuration file lives in the app's data folder as <app>_KTSConfigure.ini, holding both
  // ids and the collector URL under [Base].
  const std::string config = home_.DataFolder(kApp) + kApp + "_KTSConfigure.ini";
  fs::create_directories(home_.DataFolder(kApp));
  // 300-character ids break the id rule, yet the tracker must still start.
  test::WriteFile(config, "[Base]\nDistinctId=" + std::string(300, 'x') + "\nPrimaryDistinctId=" +
                              std::string(300, 'y') + "\nURL=" + collector_.Url() + "\n");
  Start(collector_.Url());
  ASSERT_NE(tracker_->impl(), nullptr) << "the tracker starts";
  const std::string deviceId = tracker_->getPrimaryDistinctId();
  // The broken ids are replaced with a fresh 36-character device id.
  EXPECT_EQ(deviceId.size(), 36u);
  tracker_->trackTask({.name = "after a broken id"}, none_);
  Stop();
  std::vector<Json::Value> task = test::RecordsOf(collector_.Records(), "track", "KtEventTask");
  ASSERT_EQ(task.size(), 1u);
  EXPECT_EQ(task[0]["distinct_id"].asString(), deviceId);

  // A new run reads back the replacement id rather than the broken one.
  Start(collector_.Url());
  EXPECT_EQ(tracker_->getPrimaryDistinctId(), deviceId) << "the new id was stored";
}

TEST_F(Tracker, WithoutACollectorRecordsWaitForTheNextRun) {
  // With no collector URL, even an immediate record is only staged.
  Start("");
  tracker_->trackTask({.name = "first run"}, none_);
  tracker_->trackUninstall("immediate, but there is nowhere to send", none_);
  Stop();
  std::string staged = Staged();
  // Both records are kept, one line each.
  EXPECT_EQ(std::count(staged.begin(), staged.end(), '\n'), 2) << staged;

  Start(collector_.Url());
  tracker_->trackTask({.name = "second run"}, none_);
  Stop();
  // The staged records go out first, in their old order, in the same batch as the new one.
  EXPECT_EQ(test::EventNames(collector_.Batches().at(0).records),
            (std::vector<std::string>{"KtEventTask", "KtEventUninstall", "KtEventTask"}));
  // After the upload the staging file is gone or empty.
  EXPECT_EQ(Staged(), "");
}

TEST_F(Tracker, AnIncompleteConfigurationSendsNothing) {
  TrackerConfig config = Config(collector_.Url());
  // An empty app store makes the configuration incomplete, so the tracker does not start.
  config.appStore.clear();
  tracker_ = KtTrackerWrapper::create(config);
  testing::internal::CaptureStdout();
  tracker_->trackTask({.name = "t"}, none_);
  tracker_->trackClick({}, none_);
  tracker_->trackActivity(none_);
  // Even an empty click, which a started tracker refuses with a printed line, prints nothing here.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "without a log nothing is written";
  EXPECT_EQ(tracker_->getPrimaryDistinctId(), "");
  Stop();
  EXPECT_TRUE(collector_.Batches().empty());
  // Nothing was written under the home directory either.
  EXPECT_FALSE(fs::exists(home_.Dir() / "data")) << "no files for a tracker that never started";
}

}  // namespace
