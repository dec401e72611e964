// The installer's reports: what each one sends, the A/B group, the analytics switch, and a
// crash that still gets its reports out.
#include "analytics/installer/installer_analytics.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "app/installer_settings.h"
#include "platform/text_encoding.h"
#include "tests/analytics/tracker_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr char kApp[] = "Quorvane.downloader";

class InstallerAnalytics : public testing::Test {
 protected:
  // saved_ is declared after settings_, so it copies the singleton as it was before this
  // constructor changes it; if the two declarations were swapped, the copy would read through a
  // reference not yet bound.
  InstallerAnalytics() : saved_(settings_) {
    settings_.AnalyticsServerUrl = platform::Utf8ToWide(collector_.Url());
    settings_.IsEnableAppAnalytics = true;
  }
  // The tracker is shut down before the settings go back, so a test that stops early on a failed
  // ASSERT still leaves no tracker running for the next test.
  ~InstallerAnalytics() override {
    shutdownInstallerAnalytics();
    settings_ = saved_;
  }

  InstallerSettings& settings_ = InstallerSettings::Instance();
  InstallerSettings saved_;
  test::TrackerHome home_;
  // Members are built before the constructor body runs, so Url() is ready there; they are
  // destroyed only after the destructor body has shut the tracker down.
  test::Collector collector_;
};

TEST_F(InstallerAnalytics, ReportsCarryTheirPropertiesAndTheAbGroup) {
  initInstallerAnalytics(settings_.Analytics());
  // "IN" is kept as the A/B group, while the lower-case "in" on the next report and the empty
  // value on the view are dropped, as the expected table shows.
  trackInstallerTask(L"大包下载完毕", 12.5f, L"", {{L"AB", L"IN"}});
  trackInstallerTask(L"下载失败原因", 0, L"1.获取文件大小的状态码为=404；", {{L"AB", L"in"}});
  trackInstallerClick(L"立即安装", {});
  // The view's name is not passed in; the records show it as "安装中".
  trackInstallerView({{L"AB", L""}});
  trackInstallerTask(L"", 0, L"", {{L"AB", L"IN"}});  // refused by the tracker, not sent
  EXPECT_TRUE(collector_.Batches().empty()) << "reports wait for the end of the run";
  shutdownInstallerAnalytics();

  // All four accepted reports leave together, as one batch, at shutdown.
  ASSERT_EQ(collector_.Batches().size(), 1u);
  std::vector<Json::Value> records = collector_.Records();
  ASSERT_EQ(records.size(), 4u);
  struct Expected {
    const char* event;
    const char* name;
    const char* nameKey;
    const char* ab;  // "" when the report carries no A/B group
  } expected[] = {
      {"KtEventTask", "大包下载完毕", "kt_task_name", "IN"},
      {"KtEventTask", "下载失败原因", "kt_task_name", ""},  // "in" breaks the A/B rule
      {"KtEventClick", "立即安装", "kt_name", ""},
      {"KtEventView", "安装中", "kt_name", ""},
  };
  // Besides its own name, every record must carry the same app, store and version properties, and
  // each is a first-time record.
  for (size_t i = 0; i < records.size(); ++i) {
    const Json::Value& properties = records[i]["properties"];
    EXPECT_EQ(records[i]["event"].asString(), expected[i].event);
    EXPECT_EQ(properties[expected[i].nameKey].asString(), expected[i].name);
    EXPECT_EQ(properties.get("ktc_ab", "").asString(), expected[i].ab) << i;
    EXPECT_EQ(properties["kt_app_id"].asString(), kApp);
    EXPECT_EQ(properties["kt_dlapp_id"].asString(), "Quorvane");
    EXPECT_EQ(properties["kt_app_store"].asString(), platform::WideToUtf8(settings_.ExeFileName));
    EXPECT_EQ(properties["$app_version"].asString(), "1.7.9");
    EXPECT_TRUE(properties["$is_first_time"].asBool());
  }
  // A task with an empty reason is reported as "Success" and carries no kt_reason key at all.
  EXPECT_EQ(records[0]["properties"]["kt_task_elapsed"].asDouble(), 12.5);
  EXPECT_EQ(records[0]["properties"]["kt_task_result"].asString(), "Success");
  EXPECT_FALSE(records[0]["properties"].isMember("kt_reason"));
  // An elapsed time of 0 still appears as a value, not as a missing key.
  EXPECT_EQ(records[1]["properties"]["kt_task_elapsed"], Json::Value(0)) << "always sent";
  EXPECT_EQ(records[1]["properties"]["kt_reason"].asString(), "1.获取文件大小的状态码为=404；");
  EXPECT_EQ(records[2]["properties"]["kt_click_type"].asString(), "Button");
}

TEST_F(InstallerAnalytics, SwitchedOffNothingIsCreatedOrSent) {
  settings_.IsEnableAppAnalytics = false;
  // Switched off before init: the tracker is never made, so neither its data folder nor the crash
  // report comes into being.
  initInstallerAnalytics(settings_.Analytics());
  trackInstallerTask(L"下载器启动", 0, L"", {{L"AB", L"IN"}});
  trackInstallerCrash();
  shutdownInstallerAnalytics();
  EXPECT_FALSE(fs::exists(home_.Dir() / "data")) << "no analytics folder or file";
  EXPECT_TRUE(collector_.Batches().empty());

  // Switched off after the tracker came up (as the command line can): reports go nowhere.
  settings_.IsEnableAppAnalytics = true;
  // Switched on at init, then off at once: the tracker exists, but the reports after the switch
  // are neither queued nor uploaded.
  initInstallerAnalytics(settings_.Analytics());
  setInstallerAnalyticsEnabled(false);
  trackInstallerTask(L"下载器启动", 0, L"", {{L"AB", L"IN"}});
  trackInstallerClick(L"立即安装", {{L"AB", L"IN"}});
  shutdownInstallerAnalytics();
  EXPECT_TRUE(collector_.Batches().empty());
  EXPECT_EQ(test::ReadFile(home_.StagingFile(kApp)), "") << "nothing was queued";
}

// Reports made before init or after shutdown are dropped, and a second shutdown does nothing.
TEST_F(InstallerAnalytics, ReportsWithoutATrackerGoNowhere) {
  trackInstallerTask(L"libcurl初始化失败", 0, L"", {{L"AB", L"IN"}});  // before init
  initInstallerAnalytics(settings_.Analytics());
  shutdownInstallerAnalytics();
  trackInstallerClick(L"立即体验", {{L"AB", L"IN"}});  // after shutdown
  trackInstallerCrash();
  shutdownInstallerAnalytics();
  EXPECT_TRUE(collector_.Batches().empty());
  EXPECT_FALSE(fs::exists(home_.StagingFile(kApp)));
}

// The crash child: reports with the collector at `url`, then crashes.
test::ProgramResult RunCrashChild(const test::TrackerHome& home, const std::string& url) {
  // HOME and XDG_DATA_HOME point each child at the same test home, so a later run finds what an
  // earlier one staged; handle_segv=0 lets the SIGSEGV end the child, so the tests can check the
  // signal.
  return test::RunProgram({test::BinPath("analytics-crash-child"), url},
                          {{"HOME", home.Dir().Path()},
                           {"XDG_DATA_HOME", home.Dir() / "data"},
                           // The crash filter reports from a signal handler by design.
                           {"ASAN_OPTIONS", "handle_segv=0:disable_coredump=1"},
                           {"TSAN_OPTIONS", "report_signal_unsafe=0"}});
}

// A crashing process gets its reports out before it dies, or keeps them for the next run.
TEST(InstallerCrash, ReportsReachTheCollectorOrWaitForTheNextRun) {
  test::TrackerHome home;
  test::Collector collector;
  auto run = [&](const std::string& url) { return RunCrashChild(home, url); };

  // With the collector down, each of the run's three reports is staged on its own line.
  test::ProgramResult down = run(test::Collector::DownUrl());
  EXPECT_EQ(down.signal, SIGSEGV) << down.err;
  std::string staged = test::ReadFile(home.StagingFile(kApp));
  EXPECT_EQ(std::count(staged.begin(), staged.end(), '\n'), 3) << staged;

  // This second run uploads the staged reports ahead of its own, so the collector sees the three
  // names twice in the same order.
  test::ProgramResult up = run(collector.Url());
  EXPECT_EQ(up.signal, SIGSEGV) << up.err;
  std::vector<Json::Value> records = collector.Records();
  std::vector<std::string> names;
  for (const Json::Value& record : records) {
    names.push_back(record["event"].asString() + ":" +
                    record["properties"]
                        .get("kt_name", record["properties"].get("kt_task_name", ""))
                        .asString());
  }
  // AppCrashed carries neither kt_name nor kt_task_name, so its entry ends with a bare colon.
  std::vector<std::string> run1 = {"KtEventClick:立即安装", "KtEventTask:崩溃退出", "AppCrashed:"};
  std::vector<std::string> both = run1;
  both.insert(both.end(), run1.begin(), run1.end());
  EXPECT_EQ(names, both) << "the first run's records come first";
  EXPECT_EQ(records.back()["properties"]["app_crashed_reason"].asString(), "崩溃");
  // After a successful upload the staging file holds nothing.
  EXPECT_EQ(test::ReadFile(home.StagingFile(kApp)), "");
}

// A collector that takes the upload but never answers gets one attempt; the reports then
// wait for the next run instead of holding the crashed process up.
TEST(InstallerCrash, AnUnansweredUploadIsTriedOnceAndTheReportsAreKept) {
  test::TrackerHome home;
  test::Collector collector;
  // kHang takes the upload but never answers.
  collector.SetAnswer(test::Collector::Answer::kHang);
  test::ProgramResult crashed = RunCrashChild(home, collector.Url());
  EXPECT_EQ(crashed.signal, SIGSEGV) << crashed.err;
  EXPECT_EQ(collector.Batches().size(), 1u) << "one upload attempt";
  std::string staged = test::ReadFile(home.StagingFile(kApp));
  // All three reports, the crash report among them, stay staged for the next run.
  EXPECT_EQ(std::count(staged.begin(), staged.end(), '\n'), 3) << staged;
  EXPECT_NE(staged.find("AppCrashed"), std::string::npos) << staged;
}

}  // namespace
