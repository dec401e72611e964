#include "session/install_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "platform/text_encoding.h"
#include "tests/support/lib/scoped_env.h"
#include "tests/test_util.h"
#include "utils/network.h"
#include "utils/stage_reporting.h"

namespace {

namespace fs = std::filesystem;

// A pipeline that is never started: the session asks it only for its state.
class InstallSessionTest : public testing::Test {
 protected:
  InstallSession::Reaction Report(int code, double value, const std::string& text = "") {
    return session_.OnStageReport(code, value, platform::Utf8ToWide(text), pipeline_);
  }

  CDownloadInstaller pipeline_{nullptr, {}, L"", L"", L"", true, true, true};
  InstallSession session_{0.7, L"IN"};
};

TEST_F(InstallSessionTest, KeepsWhatThePackageAsksForAfterTheInstall) {
  struct Case {
    double value;
    unsigned delayMs;
  };
  EXPECT_EQ(session_.TopShowDelayMs(), 3000u);
  EXPECT_EQ(session_.AutoCloseDelayMs(), 0xFFFFFFFFu);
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
  Report(IST_CODE_STARTUP_STYLE, 1.0);
  EXPECT_TRUE(session_.LaunchesProductWhenInstalled());
  Report(IST_CODE_STARTUP_STYLE, 2.0);
  EXPECT_TRUE(session_.LaunchesProductOnLeaving());
}

TEST_F(InstallSessionTest, FollowsTheStagesAndTellsOnlyFinalReports) {
  using Outcome = InstallSession::Outcome;
  EXPECT_EQ(Report(DL_CODE_START, 1.0).outcome, Outcome::kPending);
  EXPECT_EQ(Report(DL_CODE_PROGRESS, 0.5).progress->barValue, 35);
  EXPECT_EQ(Report(UNIST_CODE_PROGRESS, 0.0).outcome, Outcome::kPending);
  EXPECT_EQ(session_.Stage(), CDownloadInstaller::Stage::kUninstalling);
  EXPECT_EQ(Report(UNIST_CODE_ERROR, 0.0, "locked").outcome, Outcome::kUninstallFailed);
  EXPECT_EQ(Report(IST_CODE_FAIL, 1000.0, "disk full").outcome, Outcome::kInstallFailed)
      << "the pipeline removed no earlier version";
}

// A download that ended for want of trust says which, with the host; each new download
// forgets what the last one said.
TEST_F(InstallSessionTest, ATrustFailureBeforeTheFailureDecidesTheOutcome) {
  using Outcome = InstallSession::Outcome;
  const struct {
    std::optional<int> trust;
    Outcome outcome;
    std::wstring host;
  } runs[] = {
      {DL_TRUST_UNTRUSTED, Outcome::kUntrustedCertificate, L"download.example.com"},
      {DL_TRUST_NO_STORE, Outcome::kNoTrustedCertificates, L"download.example.com"},
      {std::nullopt, Outcome::kDownloadFailed, L""},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(static_cast<int>(run.outcome));
    Report(DL_CODE_START, 1.0);
    if (run.trust) {
      EXPECT_EQ(Report(DL_CODE_TRUST_FAILURE, *run.trust, "download.example.com").outcome,
                Outcome::kPending);
    }
    EXPECT_EQ(Report(DL_CODE_FAIL, -998.0, "LibCurl").outcome, run.outcome);
    EXPECT_EQ(session_.TrustFailureHost(), run.host);
  }
}

// A package refused for its signature ends the run with the reason and its text; the next
// download forgets them.
TEST_F(InstallSessionTest, ARefusedSignatureTellsWhy) {
  using Outcome = InstallSession::Outcome;
  Report(DL_CODE_START, 1.0);
  EXPECT_EQ(Report(DL_CODE_SUCCESS, 0.0, "LibCurl").outcome, Outcome::kPending);
  EXPECT_EQ(Report(DL_CODE_SIGNATURE_FAIL, DL_SIGNATURE_UNKNOWN_KEY, "7FF758EF3F3AA4E4").outcome,
            Outcome::kSignatureRefused);
  EXPECT_EQ(session_.SignatureFailure(), DL_SIGNATURE_UNKNOWN_KEY);
  EXPECT_EQ(session_.SignatureFailureText(), L"7FF758EF3F3AA4E4");
  Report(DL_CODE_START, 1.0);
  EXPECT_EQ(session_.SignatureFailure(), 0);
  EXPECT_EQ(session_.SignatureFailureText(), L"");
}

TEST_F(InstallSessionTest, LaunchesTheProductThePackageNamed) {
  test::TempDir dir;
  const std::string product = dir / "Quorvane";
  const std::string marker = dir / "started";
  test::WriteFile(product, "#!/bin/sh\ntouch '" + marker + "'\n");
  ::chmod(product.c_str(), 0755);
  Report(IST_CODE_EXE_PATH, 0.0, product);
  session_.LaunchProduct();
  for (int i = 0; i < 1000 && !fs::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(marker));
}

// What a started program was given, each argument followed by a NUL (the stand-ins move
// their record into place whole); "" when it did not run.
std::string WaitForRecord(const std::string& path) {
  for (int i = 0; i < 1000 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return test::ReadFile(path);
}

// The package's address and product path reach the programs as one argument each, whatever
// quotes, backslashes or shell characters they hold: xdg-open (a stand-in on PATH) is given
// the address, and the product is started from its path.
TEST_F(InstallSessionTest, StartsTheProductAndItsAddressWithEachPassedAsItIs) {
  const std::string addresses[] = {"https://example.test/a\"b\" c", "https://example.test/x\\",
                                   "https://example.test/?q=$(id)&r=`id`;x"};
  const std::string folders[] = {"a \"quoted\" folder", "ends in \\", "$(id) `id`"};
  for (size_t i = 0; i < std::size(addresses); ++i) {
    SCOPED_TRACE(addresses[i] + " / " + folders[i]);
    test::TempDir dir;
    const std::string opened = dir / "opened";
    test::WriteFile(dir / "xdg-open", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + opened +
                                          ".new'\nmv '" + opened + ".new' '" + opened + "'\n");
    ::chmod((dir / "xdg-open").c_str(), 0755);
    const std::string folder = dir / folders[i];
    fs::create_directory(folder);
    const std::string product = folder + "/Quorvane";
    const std::string started = dir / "started";
    test::WriteFile(product, "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '" + started +
                                 ".new'\nmv '" + started + ".new' '" + started + "'\n");
    ::chmod(product.c_str(), 0755);
    const test::ScopedEnv path("PATH", dir.Path() + ":/usr/bin:/bin");

    Report(IST_CODE_START_URL, 0.0, addresses[i]);
    Report(IST_CODE_EXE_PATH, 0.0, product);
    session_.LaunchProduct();
    EXPECT_EQ(WaitForRecord(opened), addresses[i] + '\0');
    EXPECT_EQ(WaitForRecord(started), product + '\0') << "the product is given no arguments";
  }
}

// The reason of a failed download names the code and text, then the free space and the
// write permission of the package's folder and the network state, as the window sends it.
TEST(InstallSessionReason, DownloadFailureTellsWhereThePackageWouldGo) {
  test::TempDir dir;
  const std::string existing = dir / "__Package_Quorvane.exe";
  test::WriteFile(existing, "left over");
  struct Case {
    std::string name;
    std::string packagePath;
    std::string permission;
    bool spaceRead;
  };
  const std::string network = std::to_string(static_cast<int>(Utils::CheckNetwork()));
  for (const Case& c : {Case{"NewFile", dir / "__Package_Quorvane.exe.new", "可读", true},
                        Case{"ExistingFileIsDeleted", existing, "可读", true},
                        Case{"MissingFolder", dir / "gone/__Package_Quorvane.exe", "无权限", true},
                        Case{"NoWorkFolder", "", "无权限", false}}) {
    SCOPED_TRACE(c.name);
    std::string reason = platform::WideToUtf8(InstallSession::DownloadFailureReason(
        28.0, L"LibCurl", platform::Utf8ToWide(c.packagePath)));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        reason, match,
        std::regex("1\\.code=28；2\\.msg=LibCurl；3\\.缓存磁盘容量=([0-9]+\\.[0-9]{2})G；"
                   "4\\.缓存读写权限=(.*)；5\\.服务器连接状态code=([0-9]+)")))
        << reason;
    EXPECT_EQ(match[2].str(), c.permission);
    EXPECT_EQ(match[3].str(), network);
    EXPECT_EQ(std::stod(match[1].str()) > 0.0, c.spaceRead) << reason;
    if (!c.packagePath.empty()) {
      EXPECT_FALSE(fs::exists(c.packagePath)) << "the probe leaves no file behind";
    }
  }
}

}  // namespace
