// The HTTP client reports through a hook that the installer installs at start-up; the
// fetch tool, which installs none, carries no analytics code at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/test_util.h"

namespace {

TEST(DownloadReports, FetchToolCarriesNoAnalytics) {
  if (!std::filesystem::exists("/usr/bin/nm"))
    GTEST_SKIP() << "no nm";
  test::ProgramResult symbols =
      test::RunProgram({"/usr/bin/nm", "-C", "--defined-only", test::BinPath("quorvane-fetch")});
  ASSERT_EQ(symbols.exitCode, 0) << symbols.err;
  ASSERT_NE(symbols.out.find("CurlClient::Start"), std::string::npos) << "symbols are readable";
  for (const char* analytics : {"trackInstaller", "KtTracker", "initInstallerAnalytics"})
    EXPECT_EQ(symbols.out.find(analytics), std::string::npos) << analytics;

  test::ProgramResult setup =
      test::RunProgram({"/usr/bin/nm", "-C", "--defined-only", test::BinPath("quorvane-setup")});
  EXPECT_NE(setup.out.find("trackInstallerTask"), std::string::npos) << "the installer reports";
}

}  // namespace
