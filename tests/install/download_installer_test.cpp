#include "install/download_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "app/installer_settings.h"
#include "platform/text_encoding.h"
#include "tests/download/download_test_support.h"
#include "tests/install/stage_reports.h"
#include "tests/servers/nginx_server.h"
#include "tests/test_util.h"
#include "utils/child_process.h"
#include "utils/folders.h"
#include "utils/process_helpers.h"

namespace {

using platform::FromNativePath;

// Settings the pipeline reads, restored after each test.
class Pipeline : public testing::Test {
 protected:
  void SetUp() override { saved_ = InstallerSettings::Instance(); }
  void TearDown() override { InstallerSettings::Instance() = saved_; }

  // Serves the stand-in package (the status-child program) at a short address that
  // redirects to /pkg/<md5>/setup.exe.
  std::string ServePackage(test::NginxServer& server) {
    std::string bytes = test::PackageFromProgram("status-child");
    std::string md5 = test::Md5Hex(bytes);
    server.AddFile("/pkg/" + md5 + "/setup.exe", bytes);
    return server.Url("/short");
  }
  static test::NginxServer::Options Redirecting(const std::string& md5) {
    return {.locations = "location = /short { return 302 /pkg/" + md5 + "/setup.exe; }"};
  }

  std::vector<int> Codes(const StageReports& reports) {
    std::vector<int> codes;
    for (const auto& report : reports.All()) {
      if (report.code != DL_CODE_PROGRESS && report.code != 2002 && report.code != 5002) {
        codes.push_back(report.code);
      }
    }
    return codes;
  }

  InstallerSettings saved_;
  test::TempDir dir_;
  std::string installDir_ = dir_ / "Program Files/Vaelquist";
  std::string packagePath_ = installDir_ + "/__Package_Quorvane.exe";
};

// An old uninstaller: a copy of status-child (the pipeline copies it to the work folder,
// so a link would not do) with its script beside the copy that runs.
void WriteOldUninstaller(const std::string& path, const std::string& script) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::copy_file(test::BinPath("status-child"), path);
  std::string copy = platform::WideToUtf8(Utils::GetTempWorkDir()) + "Quorvane_un_asa.exe";
  test::WriteFile(copy + ".script", script);
}

TEST_F(Pipeline, RemovesTheOldVersionDownloadsChecksAndInstalls) {
  std::string md5 = test::Md5Hex(test::PackageFromProgram("status-child"));
  test::NginxServer server(Redirecting(md5));
  std::string url = ServePackage(server);
  std::filesystem::create_directories(installDir_);
  test::WriteFile(packagePath_ + ".script", "write Progress=0.4\\n\nwrite InstPath=" + installDir_ +
                                                "\\n\nwrite State=Success\\n\n");
  std::string oldUninstaller = dir_ / "old version/uninst.exe";
  WriteOldUninstaller(oldUninstaller, "write Progress=0.5\\n\nwrite State=Success\\n\n");

  StageReports reports;
  {
    CDownloadInstaller pipeline(reports.Callback(), L"", L"", L"", true, true, true);
    pipeline.Init(FromNativePath(url), L"", FromNativePath(oldUninstaller),
                  FromNativePath(installDir_), true, false, false, true, L"de-DE");
    EXPECT_EQ(pipeline.GetPackagePath(), FromNativePath(packagePath_));
    pipeline.Start();
    reports.WaitFor({2003, 0.0, L""});
  }  // teardown waits for the package's watcher, which cleans up after 2003

  std::vector<int> expected = {5003, DL_CODE_START, DL_CODE_SUCCESS, 2001, 3000, 2003};
  EXPECT_EQ(Codes(reports), expected);
  EXPECT_EQ(reports.All().front().code, 5002);
  EXPECT_FALSE(std::filesystem::exists(packagePath_)) << "the package is deleted after success";
  EXPECT_EQ(CDownloadInstaller::LastCleanedPackage(), FromNativePath(packagePath_));

  // The package ran with the wizard's choices, folders with spaces arriving whole.
  auto argv = test::ReadFile(packagePath_ + ".argv");
  EXPECT_NE(argv.find("-dsc=true\n-ssc=false\n-inslang=de-DE\n-instdir=" + installDir_ + "\n"),
            std::string::npos)
      << argv;
  EXPECT_EQ(server.AccessLog().front().uri, "/short");
}

TEST_F(Pipeline, FailedUninstallStopsBeforeTheDownload) {
  test::NginxServer server;
  std::string oldUninstaller = dir_ / "old/uninst.exe";
  WriteOldUninstaller(oldUninstaller, "write Progress=0.2\\n\nwrite State=Fail\\n\n");
  StageReports reports;
  {
    CDownloadInstaller pipeline(reports.Callback(), L"", L"", L"", true, true, true);
    pipeline.Init(FromNativePath(server.Url("/setup.exe")), L"", FromNativePath(oldUninstaller),
                  FromNativePath(installDir_), true, true, true, true, L"");
    pipeline.Start();
    reports.WaitFor({5005, 0.0, L"安装包卸载失败"});
  }
  std::vector<int> expected = {5005};
  EXPECT_EQ(Codes(reports), expected);
  EXPECT_TRUE(server.AccessLog().empty()) << "nothing was downloaded";
}

TEST_F(Pipeline, FailedDownloadCleansUpThePackage) {
  InstallerSettings::Instance().DownloadType = 3;  // fails at its probe, without retries
  test::NginxServer server;
  std::filesystem::create_directories(installDir_);
  StageReports reports;
  {
    CDownloadInstaller pipeline(reports.Callback(), L"", L"", L"", true, true, true);
    pipeline.Init(FromNativePath(server.Url("/missing.exe")), L"", L"", FromNativePath(installDir_),
                  true, true, true, true, L"");
    pipeline.Start();
    reports.WaitFor({DL_CODE_FAIL, 0.0, L"LibCurl"});
  }
  std::vector<int> expected = {DL_CODE_START, DL_CODE_FAIL};
  EXPECT_EQ(Codes(reports), expected);
  EXPECT_EQ(CDownloadInstaller::LastCleanedPackage(), FromNativePath(packagePath_));
}

TEST_F(Pipeline, InstallNewWaitsForTheRunningProduct) {
  InstallerSettings::Instance().InstallNew = true;
  std::string product = dir_ / "Quorvane.exe";
  std::filesystem::copy_file(test::BinPath("status-child"), product);
  test::WriteFile(product + ".script", "sleep 1500\n");
  Utils::ChildProcess running;
  running.Start(FromNativePath(product));
  ASSERT_NE(Utils::FindProcessByName(L"Quorvane.exe"), 0u);

  std::string oldUninstaller = dir_ / "old/uninst.exe";
  WriteOldUninstaller(oldUninstaller, "write State=Fail\\n\n");
  StageReports reports;
  CDownloadInstaller pipeline(reports.Callback(), L"", L"", L"", true, true, true);
  pipeline.Init(L"http://127.0.0.1:9/x", L"", FromNativePath(oldUninstaller),
                FromNativePath(installDir_), true, true, true, true, L"");
  pipeline.Start();
  EXPECT_NE(running.ExitCode(), platform::kStillActive)
      << "Start returned before the product ended";
  reports.WaitFor({5005, 0.0, L"安装包卸载失败"});
}

}  // namespace
