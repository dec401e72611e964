/*
 * Tests InstallSession by feeding it stage reports through OnStageReport together with a pipeline
 * that is never started. The tests then check the delays, install path and launch choices the
 * session keeps, the outcome each report returns, and that LaunchProduct runs the executable the
 * package named.
 */
#include "ui/install_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "platform/text_encoding.h"
#include "tests/test_util.h"
#include "utils/stage_reporting.h"

namespace {

namespace fs = std::filesystem;

// A pipeline that is never started: the session asks it only for its state.
class InstallSessionTest : public testing::Test {
 protected:
  // Converts the UTF-8 text to wide and passes the fixture's pipeline along with each report.
  InstallSession::Reaction Report(int code, double value, const std::string& text = "") {
    return session_.OnStageReport(code, value, platform::Utf8ToWide(text), pipeline_);
  }

  CDownloadInstaller pipeline_{nullptr, L"", L"", L"", true, true, true};
  InstallSession session_{0.7, L"IN"};
};

TEST_F(InstallSessionTest, KeepsWhatThePackageAsksForAfterTheInstall) {
  struct Case {
    double value;
    unsigned delayMs;
  };
  // These are the values before any report: 3000 ms before the top show, and 0xFFFFFFFF for auto
  // close.
  EXPECT_EQ(session_.TopShowDelayMs(), 3000u);
  EXPECT_EQ(session_.AutoCloseDelayMs(), 0xFFFFFFFFu);
  // Each case sends the same value for both delays. Negative values and NaN give 0, and 1e12 is
  // capped at 0xFFFFFFFF.
  for (Case c : {Case{0.0, 0u}, Case{5000.0, 5000u}, Case{-1.0, 0u}, Case{1e12, 0xFFFFFFFFu},
                 Case{std::nan(""), 0u}}) {
    Report(IST_CODE_TOP_SHOW_DETENTION, c.value);
    Report(IST_CODE_FINISH_CLOSE_DETENTION, c.value);
    EXPECT_EQ(session_.TopShowDelayMs(), c.delayMs) << c.value;
    EXPECT_EQ(session_.AutoCloseDelayMs(), c.delayMs) << c.value;
  }
  Report(IST_CODE_INSTALL_PATH, 0.0, "/opt/Vaelquist");
  EXPECT_EQ(session_.InstallDir(), L"/opt/Vaelquist");
  EXPECT_FALSE(session_.LaunchesProductWhenInstalled());
  // Style 1 makes the session launch the product once it is installed; style 2 makes it launch the
  // product on leaving.
  Report(IST_CODE_STARTUP_STYLE, 1.0);
  EXPECT_TRUE(session_.LaunchesProductWhenInstalled());
  Report(IST_CODE_STARTUP_STYLE, 2.0);
  EXPECT_TRUE(session_.LaunchesProductOnLeaving());
}

TEST_F(InstallSessionTest, FollowsTheStagesAndTellsOnlyFinalReports) {
  using Outcome = InstallSession::Outcome;
  EXPECT_EQ(Report(DL_CODE_START, 1.0).outcome, Outcome::kPending);
  // 35 equals 0.5 × 0.7 × 100, where 0.7 is the value given to the session at construction.
  EXPECT_EQ(Report(DL_CODE_PROGRESS, 0.5).progress->barValue, 35);
  EXPECT_EQ(Report(UNIST_CODE_PROGRESS, 0.0).outcome, Outcome::kPending);
  EXPECT_EQ(session_.Stage(), CDownloadInstaller::Stage::kUninstalling);
  EXPECT_EQ(Report(UNIST_CODE_ERROR, 0.0, "locked").outcome, Outcome::kUninstallFailed);
  // The install failure still gets its own outcome even though an uninstall failure came just
  // before it.
  EXPECT_EQ(Report(IST_CODE_FAIL, 1000.0, "disk full").outcome, Outcome::kInstallFailed)
      << "the pipeline removed no earlier version";
}

TEST_F(InstallSessionTest, LaunchesTheProductThePackageNamed) {
  test::TempDir dir;
  const std::string product = dir / "Quorvane";
  const std::string marker = dir / "started";
  // The product is a shell script that only creates a marker file, so the test can see that it
  // ran; chmod 0755 makes the script executable.
  test::WriteFile(product, "#!/bin/sh\ntouch '" + marker + "'\n");
  ::chmod(product.c_str(), 0755);
  Report(IST_CODE_EXE_PATH, 0.0, product);
  session_.LaunchProduct();
  // Polls up to 1000 times 10 ms, about ten seconds, because the script runs in a process of its
  // own.
  for (int i = 0; i < 1000 && !fs::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(marker));
}

}  // namespace
