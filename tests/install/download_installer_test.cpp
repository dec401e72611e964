/*
 * Drives CDownloadInstaller end to end against local HTTP servers: it downloads a package, runs
 * the old version's uninstaller, then runs the package, and the tests check the order of stage
 * codes sent to a StageReports callback. The package and the old uninstaller are copies of the
 * status-child program steered by ".script" files, and the ".argv" files they leave show whether
 * and how they ran. Each test points TMPDIR at a folder of its own, so the work folder from
 * Utils::GetTempWorkDir differs per test. The cases cover success, a failed download, a failed
 * uninstall, waiting for the running product, and Stop at two stages.
 */
#include "install/download_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/text_encoding.h"
#include "tests/servers/fault_server.h"
#include "tests/servers/nginx_server.h"
#include "tests/support/lib/served_package.h"
#include "tests/support/lib/stage_reports.h"
#include "tests/test_util.h"
#include "utils/child_process.h"
#include "utils/folders.h"
#include "utils/process_helpers.h"

namespace {

using platform::FromNativePath;

// Each test has a temporary folder of its own, so the private work folder (where the
// package goes) is its own too.
class Pipeline : public testing::Test {
 protected:
  // TMPDIR is saved before anything changes it and is set before GetTempWorkDir runs, so the work
  // folder, and with it packagePath_, falls inside this test's temp_. TearDown restores the saved
  // value, or unsets TMPDIR when there was none.
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    savedTmp_ = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    // The test servers put their files below TMPDIR too, for workers of another account.
    std::filesystem::permissions(
        temp_.Path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                          std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                          std::filesystem::perms::others_exec);
    setenv("TMPDIR", temp_.Path().c_str(), 1);
    workDir_ = platform::WideToUtf8(Utils::GetTempWorkDir());
    // workDir_ is joined to the file name without a separator, so the work folder string must end
    // in one. The pipeline must put the package at exactly this path, since GetPackagePath is
    // checked against it.
    packagePath_ = workDir_ + "__Package_Quorvane.exe";
  }
  void TearDown() override {
    if (savedTmp_)
      setenv("TMPDIR", savedTmp_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  // Serves the stand-in package (the status-child program) at a short address that
  // redirects to /pkg/<md5>/setup.exe.
  std::string ServePackage(test::NginxServer& server) {
    // The file is stored under the MD5 of its bytes. Redirecting computes the same MD5 on its own,
    // because it is static and its options must exist before the server does, so both calls have
    // to build identical bytes or the 302 leads to a missing file.
    std::string bytes = test::PackageFromProgram("status-child");
    std::string md5 = test::Md5Hex(bytes);
    server.AddFile("/pkg/" + md5 + "/setup.exe", bytes);
    // Tests start from /short, so the download has to follow the redirect.
    return server.Url("/short");
  }
  static test::NginxServer::Options Redirecting() {
    std::string md5 = test::Md5Hex(test::PackageFromProgram("status-child"));
    return {.locations = "location = /short { return 302 /pkg/" + md5 + "/setup.exe; }"};
  }

  // An old uninstaller: a copy of status-child (the pipeline copies it to the work folder,
  // so a link would not do) with its script beside the copy that runs.
  void WriteOldUninstaller(const std::string& path, const std::string& script) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(test::BinPath("status-child"), path);
    test::WriteFile(workDir_ + "Quorvane_un_asa.exe.script", script);
  }

  // Progress codes are dropped because how many arrive depends on timing; what is left is the
  // order of milestone codes, which the tests compare whole.
  std::vector<int> Codes(const StageReports& reports) {
    std::vector<int> codes;
    for (const auto& report : reports.All()) {
      if (report.code != DL_CODE_PROGRESS && report.code != IST_CODE_PROGRESS &&
          report.code != UNIST_CODE_PROGRESS) {
        codes.push_back(report.code);
      }
    }
    return codes;
  }

  PipelineOptions options_;
  std::optional<std::string> savedTmp_;
  test::TempDir temp_;
  test::TempDir dir_;
  // Built in the member initialiser from dir_, which is declared earlier and so is already
  // constructed.
  std::string installDir_ = dir_ / "Program Files/Vaelquist";
  std::string workDir_;
  std::string packagePath_;
};

TEST_F(Pipeline, DownloadsChecksThenRemovesTheOldVersionAndInstalls) {
  test::NginxServer server(Redirecting());
  std::string url = ServePackage(server);
  test::WriteFile(packagePath_ + ".script", "write Progress=0.4\\n\nwrite InstPath=" + installDir_ +
                                                "\\n\nwrite State=Success\\n\n");
  std::string oldUninstaller = dir_ / "old version/uninst.exe";
  WriteOldUninstaller(oldUninstaller, "write Progress=0.5\\n\nwrite State=Success\\n\n");

  StageReports reports;
  {
    // Destroyed at the closing brace, so the checks after the block see the state left once
    // teardown has ended.
    CDownloadInstaller pipeline(reports.Callback(), options_, L"", L"", L"", true, true, true);
    // The argv check below shows these choices reaching the package as -dsc=true, -ssc=false,
    // -inslang=de-DE and -instdir.
    pipeline.Init(FromNativePath(url), L"", FromNativePath(oldUninstaller),
                  FromNativePath(installDir_), true, false, false, true, L"de-DE");
    EXPECT_EQ(pipeline.GetPackagePath(), FromNativePath(packagePath_));
    pipeline.Start();
    reports.WaitFor({IST_CODE_SUCCESS, 0.0, L""});
    // WaitUntilIdle follows the success report, so OldVersionRemoved reads the outcome once the
    // pipeline has stopped working rather than while a stage is still going.
    pipeline.WaitUntilIdle();
    EXPECT_TRUE(pipeline.OldVersionRemoved());
  }  // teardown waits for the package's watcher, which cleans up after 2003

  // The old version goes only once its replacement is on disk and checked.
  std::vector<int> expected = {DL_CODE_START,  DL_CODE_SUCCESS,       UNIST_CODE_SUCCESS,
                               IST_CODE_START, IST_CODE_INSTALL_PATH, IST_CODE_SUCCESS};
  EXPECT_EQ(Codes(reports), expected);
  EXPECT_FALSE(std::filesystem::exists(packagePath_)) << "the package is deleted after success";
  EXPECT_EQ(CDownloadInstaller::LastCleanedPackage(), FromNativePath(packagePath_));
  EXPECT_FALSE(std::filesystem::exists(installDir_ + "/__Package_Quorvane.exe"));

  // The package ran from the private work folder with the wizard's choices, folders with
  // spaces arriving whole.
  auto argv = test::ReadFile(packagePath_ + ".argv");
  EXPECT_TRUE(argv.starts_with(packagePath_ + "\n")) << argv;
  EXPECT_NE(argv.find("-dsc=true\n-ssc=false\n-inslang=de-DE\n-instdir=" + installDir_ + "\n"),
            std::string::npos)
      << argv;
  // The first request being /short shows the download began at the short address and reached the
  // package through the redirect.
  EXPECT_EQ(server.AccessLog().front().uri, "/short");
}

TEST_F(Pipeline, AQuoteInTheInstallFolderReachesThePackageAsText) {
  test::NginxServer server(Redirecting());
  std::string url = ServePackage(server);
  std::string folder = dir_ / "say \"hi\" there/Vaelquist";
  test::WriteFile(packagePath_ + ".script", "write State=Success\\n\n");
  StageReports reports;
  {
    CDownloadInstaller pipeline(reports.Callback(), options_, L"", L"", L"", true, true, true);
    pipeline.Init(FromNativePath(url), L"", L"", FromNativePath(folder), true, true, true, true,
                  L"");
    pipeline.Start();
    reports.WaitFor({IST_CODE_SUCCESS, 0.0, L""});
  }
  auto argv = test::ReadFile(packagePath_ + ".argv");
  EXPECT_TRUE(argv.starts_with(packagePath_ + "\n")) << argv;
  // The quote stays part of the folder, and both -instdir and /D arrive as single arguments, so
  // the quote cannot end the argument early.
  EXPECT_NE(argv.find("\n-instdir=" + folder + "\n/D=" + folder + "\n"), std::string::npos) << argv;
}

TEST_F(Pipeline, TheOldVersionStaysWhenTheDownloadFails) {
  options_.download.type = 3;  // fails at its probe, without retries
  test::NginxServer server;
  std::string oldUninstaller = dir_ / "old/uninst.exe";
  WriteOldUninstaller(oldUninstaller, "write State=Success\\n\n");
  StageReports reports;
  {
    CDownloadInstaller pipeline(reports.Callback(), options_, L"", L"", L"", true, true, true);
    pipeline.Init(FromNativePath(server.Url("/missing.exe")), L"", FromNativePath(oldUninstaller),
                  FromNativePath(installDir_), true, true, true, true, L"");
    pipeline.Start();
    reports.WaitFor({DL_CODE_FAIL, 0.0, L"LibCurl"});
    pipeline.WaitUntilIdle();
    EXPECT_FALSE(pipeline.OldVersionRemoved());
  }
  std::vector<int> expected = {DL_CODE_START, DL_CODE_FAIL};
  EXPECT_EQ(Codes(reports), expected);
  // No argv file from the uninstaller's work-folder copy shows that a failed download never
  // reaches the uninstall stage.
  EXPECT_FALSE(std::filesystem::exists(workDir_ + "Quorvane_un_asa.exe.argv"))
      << "the uninstaller never ran";
  EXPECT_EQ(CDownloadInstaller::LastCleanedPackage(), FromNativePath(packagePath_));
}

TEST_F(Pipeline, FailedUninstallKeepsTheNewPackageFromRunning) {
  test::NginxServer server(Redirecting());
  std::string url = ServePackage(server);
  std::string oldUninstaller = dir_ / "old/uninst.exe";
  WriteOldUninstaller(oldUninstaller, "write Progress=0.2\\n\nwrite State=Fail\\n\n");
  StageReports reports;
  {
    CDownloadInstaller pipeline(reports.Callback(), options_, L"", L"", L"", true, true, true);
    pipeline.Init(FromNativePath(url), L"", FromNativePath(oldUninstaller),
                  FromNativePath(installDir_), true, true, true, true, L"");
    pipeline.Start();
    // The uninstaller's State=Fail becomes UNIST_CODE_ERROR, and the pipeline goes no further: no
    // install codes follow.
    reports.WaitFor({UNIST_CODE_ERROR, 0.0, L"安装包卸载失败"});
    pipeline.WaitUntilIdle();
  }
  std::vector<int> expected = {DL_CODE_START, DL_CODE_SUCCESS, UNIST_CODE_ERROR};
  EXPECT_EQ(Codes(reports), expected);
  EXPECT_FALSE(std::filesystem::exists(packagePath_)) << "the unused package is removed";
  EXPECT_FALSE(std::filesystem::exists(packagePath_ + ".argv")) << "the package never ran";
}

TEST_F(Pipeline, InstallNewRemovesTheOldVersionOnlyOnceTheProductEnded) {
  options_.waitForProductToQuit = true;
  test::NginxServer server(Redirecting());
  std::string url = ServePackage(server);
  std::string product = dir_ / "Quorvane.exe";
  std::filesystem::copy_file(test::BinPath("status-child"), product);
  // The product keeps running for 1500 ms, so the pipeline meets it at the uninstall stage and has
  // to wait.
  test::WriteFile(product + ".script", "sleep 1500\n");
  Utils::ChildProcess running;
  running.Start(FromNativePath(product));
  ASSERT_NE(Utils::FindProcessByName(L"Quorvane.exe"), 0u);

  std::string oldUninstaller = dir_ / "old/uninst.exe";
  // The uninstaller fails, so the test ends at UNIST_CODE_ERROR without running the package.
  WriteOldUninstaller(oldUninstaller, "write State=Fail\\n\n");
  StageReports reports;
  CDownloadInstaller pipeline(reports.Callback(), options_, L"", L"", L"", true, true, true);
  pipeline.Init(FromNativePath(url), L"", FromNativePath(oldUninstaller),
                FromNativePath(installDir_), true, true, true, true, L"");
  pipeline.Start();
  reports.WaitFor({UNIST_CODE_PROGRESS, 0.0, L""});
  // By the time the first uninstall progress report arrives, the product has exited, so the
  // pipeline waited for it before launching the uninstaller.
  EXPECT_NE(running.ExitCode(), platform::kStillActive)
      << "the uninstaller started before the product ended";
  reports.WaitFor({UNIST_CODE_ERROR, 0.0, L"安装包卸载失败"});
}

TEST_F(Pipeline, StopEndsADownloadAtOnceAndStartsNothingElse) {
  // The body stalls for longer than the test may take.
  std::string package = test::PackageFromProgram("status-child");
  test::FaultServer server(package);
  server.Script("GET", {test::FaultServer::Behaviour::Stall(65536, std::chrono::minutes(5))});
  std::string oldUninstaller = dir_ / "old/uninst.exe";
  WriteOldUninstaller(oldUninstaller, "write State=Success\\n\n");
  StageReports reports;
  CDownloadInstaller pipeline(reports.Callback(), options_, L"", L"", L"", true, true, true);
  pipeline.Init(FromNativePath(server.Url("/pkg/setup.exe")), L"", FromNativePath(oldUninstaller),
                FromNativePath(installDir_), true, true, true, true, L"");
  pipeline.Start();
  reports.WaitFor({DL_CODE_START, 1.0, L""});
  // Stopping only after the server has seen the GET puts the stop in the middle of the transfer
  // rather than before it.
  while (server.Requests("GET").empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  // Stop returns the stage it interrupted; during a download it ends the transfer without waiting
  // for the stalled body.
  EXPECT_EQ(pipeline.Stop(), CDownloadInstaller::Stage::kDownloading);
  pipeline.WaitUntilIdle();
  std::vector<int> expected = {DL_CODE_START};
  EXPECT_EQ(Codes(reports), expected) << "no report after the stop";
  EXPECT_FALSE(std::filesystem::exists(packagePath_));
  EXPECT_FALSE(pipeline.OldVersionRemoved());
}

TEST_F(Pipeline, StopLetsARunningStageFinishAndStartsNoFurtherStage) {
  test::NginxServer server(Redirecting());
  std::string url = ServePackage(server);
  std::string oldUninstaller = dir_ / "old/uninst.exe";
  // The uninstaller runs a while after it started: the stop comes in the middle of it.
  WriteOldUninstaller(
      oldUninstaller,
      "write Progress=0.1\\n\nsleep 500\nwrite Progress=1\\n\nwrite State=Success\\n\n");
  test::WriteFile(packagePath_ + ".script", "write State=Success\\n\n");
  StageReports reports;
  CDownloadInstaller pipeline(reports.Callback(), options_, L"", L"", L"", true, true, true);
  pipeline.Init(FromNativePath(url), L"", FromNativePath(oldUninstaller),
                FromNativePath(installDir_), true, true, true, true, L"");
  pipeline.Start();
  // Progress 0.1 is written just before the uninstaller's 500 ms sleep, so the stop arrives while
  // the uninstaller is still running.
  reports.WaitFor({UNIST_CODE_PROGRESS, 0.1, L""});

  EXPECT_EQ(pipeline.Stop(), CDownloadInstaller::Stage::kUninstalling);
  pipeline.WaitUntilIdle();
  std::vector<int> expected = {DL_CODE_START, DL_CODE_SUCCESS, UNIST_CODE_SUCCESS};
  EXPECT_EQ(Codes(reports), expected) << "the uninstaller finished; the package never started";
  // The interrupted stage still counts: the uninstall completed, so the old version is reported as
  // removed.
  EXPECT_TRUE(pipeline.OldVersionRemoved());
  EXPECT_FALSE(std::filesystem::exists(packagePath_));
  EXPECT_FALSE(std::filesystem::exists(packagePath_ + ".argv"));
}

}  // namespace
