// The unattended install of the real installer binary against a real nginx, with the demo
// package as the product.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "tests/servers/fault_server.h"
#include "tests/servers/nginx_server.h"
#include "tests/support/lib/served_package.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;

class UnattendedInstall : public testing::Test {
 protected:
  // Serves `package` at /software/579, which redirects to /pkg/<md5>/setup.exe.
  std::string Serve(const std::string& package) {
    std::string md5 = test::Md5Hex(package);
    server_ = std::make_unique<test::NginxServer>(test::NginxServer::Options{
        .locations = "location = /software/579 { return 302 /pkg/" + md5 + "/setup.exe; }"});
    server_->AddFile("/pkg/" + md5 + "/setup.exe", package);
    return server_->Url("/software/579");
  }

  std::vector<std::string> Argv(const std::string& url, const std::string& folder,
                                const std::vector<std::string>& extra) {
    // "-insnew=true": the product and uninstaller processes of tests running beside this
    // one must not make it refuse.
    std::vector<std::string> argv = {test::BinPath("quorvane-setup"), "-silent=true",
                                     "-isenableappanalytics=false",   "-insnew=true",
                                     "-downloadurl=" + url,           "-installdir=" + folder};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  std::map<std::string, std::string> Environment() {
    return {{"HOME", home_.Path()},
            {"XDG_CONFIG_HOME", home_ / "config"},
            {"XDG_DATA_HOME", home_ / "data"},
            {"XDG_RUNTIME_DIR", home_.Path()},
            {"TMPDIR", home_.Path()},
            {"APPDATA", ""}};
  }
  test::ProgramResult Install(const std::string& url, const std::string& folder,
                              std::vector<std::string> extra = {}) {
    return test::RunProgram(Argv(url, folder, extra), Environment());
  }
  std::unique_ptr<test::BackgroundProgram> StartInstall(const std::string& url,
                                                        const std::string& folder) {
    return std::make_unique<test::BackgroundProgram>(Argv(url, folder, {}), Environment());
  }

  // The private work folder the installer downloads the package into, and the package.
  std::string WorkDir() { return home_ / "~KelToriTemp.92482B06FB471E17"; }
  std::string PackagePath() { return WorkDir() + "/__Package_Quorvane.exe"; }
  // The stand-in package (status-child) runs this script.
  void ScriptPackage(const std::string& script) {
    fs::create_directories(WorkDir());
    fs::permissions(WorkDir(), fs::perms::owner_all);
    test::WriteFile(PackagePath() + ".script", script);
  }
  // A recorded earlier installation of the demo product in `folder`.
  void RecordDemoInstallation(const std::string& folder) {
    fs::create_directories(folder);
    fs::copy_file(test::BinPath("demo-package"), folder + "/uninst.exe");
    test::WriteFile(folder + "/Quorvane.exe", "old");
    fs::create_directories(home_ / "config/KelToriSoft");
    test::WriteFile(home_ / "config/KelToriSoft/registry.ini",
                    "[Software\\KelToriSoft\\Quorvane]\nInstallPath=\"" + folder +
                        "\"\nUnInstallEp=\"" + folder + "/uninst.exe\"\n");
  }

  std::string Registry() { return test::ReadFile(home_ / "config/KelToriSoft/registry.ini"); }

  test::TempDir home_;
  test::TempDir target_;
  std::unique_ptr<test::NginxServer> server_;
};

TEST_F(UnattendedInstall, InstallsRecordsAndUpdatesAnEarlierInstallation) {
  std::string url = Serve(test::PackageFromProgram("demo-package"));
  std::string folder = target_ / "Vael quist";

  auto first = Install(url, folder);
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  for (const char* file : {"Quorvane.exe", "uninst.exe", "version.txt", "set.ini"}) {
    EXPECT_TRUE(fs::exists(fs::path(folder) / file)) << file;
  }
  EXPECT_FALSE(fs::exists(fs::path(folder) / "__Package_Quorvane.exe"));
  EXPECT_TRUE(first.out.starts_with("Installing Vaelquist into " + folder + "\n")) << first.out;
  EXPECT_NE(first.out.find("Progress: 100%\n"), std::string::npos) << first.out;
  EXPECT_TRUE(first.out.ends_with("Installed Vaelquist in " + folder + "\n")) << first.out;
  EXPECT_NE(Registry().find("InstallPath=\"" + folder + "\""), std::string::npos) << Registry();
  EXPECT_NE(Registry().find("UnInstallEp=\"" + folder + "/uninst.exe\""), std::string::npos);
  EXPECT_NE(test::ReadFile(folder + "/set.ini").find("APPStore=quorvane-setup"), std::string::npos);

  // The second run finds the record and removes the old version before installing.
  test::WriteFile(folder + "/left-by-user.txt", "kept");
  auto second = Install(url, folder, {"-downloadtype=3"});
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_NE(second.err.find("UNIST_CODE_SUCCESS"), std::string::npos);
  // The old version goes only once the new package is downloaded and checked.
  EXPECT_LT(second.err.find("DL_CODE_SUCCESS"), second.err.find("UNIST_CODE_SUCCESS"));
  EXPECT_TRUE(fs::exists(fs::path(folder) / "Quorvane.exe"));
  EXPECT_EQ(test::ReadFile(folder + "/left-by-user.txt"), "kept");
}

TEST_F(UnattendedInstall, ExitCodesTellWhatFailed) {
  std::string url = Serve(test::PackageFromProgram("status-child"));
  std::string folder = target_ / "app";
  fs::create_directories(folder);

  // The package reports a failure (status-child runs the script beside the package file).
  ScriptPackage("write Progress=0.5\\n\nwrite State=Fail\\n\n");
  auto failedInstall = Install(url, folder);
  EXPECT_EQ(failedInstall.exitCode, 3) << failedInstall.out;
  EXPECT_NE(failedInstall.out.find("Install failed: 安装包安装失败"), std::string::npos)
      << failedInstall.out;
  EXPECT_TRUE(Registry().empty()) << "a failed install is not recorded";

  auto failedDownload = Install(server_->Url("/missing.exe"), folder, {"-downloadtype=3"});
  EXPECT_EQ(failedDownload.exitCode, 2) << failedDownload.out;

  auto refused = Install(url, "/proc/no-such-place/app");
  EXPECT_EQ(refused.exitCode, 5) << refused.out;
  EXPECT_NE(refused.out.find("Refused: invalid installation folder"), std::string::npos);
}

TEST_F(UnattendedInstall, FailedRemovalOfTheOldVersionStopsTheInstall) {
  std::string url = Serve(test::PackageFromProgram("demo-package"));
  std::string folder = target_ / "app";
  // A recorded installation whose uninstaller (run from the private work folder) fails.
  fs::create_directories(folder);
  fs::copy_file(test::BinPath("status-child"), folder + "/uninst.exe");
  fs::create_directories(home_ / "~KelToriTemp.92482B06FB471E17");
  fs::permissions(home_ / "~KelToriTemp.92482B06FB471E17", fs::perms::owner_all);
  test::WriteFile(home_ / "~KelToriTemp.92482B06FB471E17/Quorvane_un_asa.exe.script",
                  "write Error=still in use\\n\n");
  fs::create_directories(home_ / "config/KelToriSoft");
  test::WriteFile(home_ / "config/KelToriSoft/registry.ini",
                  "[Software\\KelToriSoft\\Quorvane]\nInstallPath=\"" + folder +
                      "\"\nUnInstallEp=\"" + folder + "/uninst.exe\"\n");

  auto result = Install(url, folder);
  EXPECT_EQ(result.exitCode, 4) << result.out << result.err;
  EXPECT_NE(result.out.find("still in use"), std::string::npos) << result.out;
  EXPECT_FALSE(fs::exists(fs::path(folder) / "Quorvane.exe")) << "nothing was installed";
}

TEST_F(UnattendedInstall, RefusesAFolderOtherUsersCanChange) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to hand a folder to another account";
  std::string url = Serve(test::PackageFromProgram("demo-package"));
  std::string shared = target_ / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all);  // 0777, not sticky: anyone may rename inside
  std::string foreign = target_ / "foreign";
  fs::create_directories(foreign);
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);

  for (const std::string& folder : {shared + "/Vaelquist", foreign + "/Vaelquist", foreign}) {
    SCOPED_TRACE(folder);
    auto result = Install(url, folder);
    EXPECT_EQ(result.exitCode, 5) << result.out;
    EXPECT_NE(result.out.find("Refused: invalid installation folder \"" + folder +
                              "\": other users can change it"),
              std::string::npos)
        << result.out;
    EXPECT_FALSE(fs::exists(folder + "/set.ini")) << "nothing was written there";
  }
  EXPECT_TRUE(server_->AccessLog().empty()) << "nothing was downloaded";
}

TEST_F(UnattendedInstall, AFailedDownloadLeavesTheInstalledVersionAlone) {
  Serve(test::PackageFromProgram("demo-package"));
  std::string folder = target_ / "app";
  RecordDemoInstallation(folder);
  std::string record = Registry();

  auto result = Install(server_->Url("/missing.exe"), folder, {"-downloadtype=3"});
  EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
  EXPECT_EQ(test::ReadFile(folder + "/Quorvane.exe"), "old") << "the old version stays";
  EXPECT_TRUE(fs::exists(folder + "/uninst.exe"));
  EXPECT_EQ(Registry(), record);
}

TEST_F(UnattendedInstall, APackageFailingAfterTheRemovalSaysSoAndForgetsTheRecord) {
  std::string url = Serve(test::PackageFromProgram("status-child"));
  std::string folder = target_ / "app";
  RecordDemoInstallation(folder);
  ScriptPackage("write Error=disk full\\n\n");

  auto result = Install(url, folder);
  EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
  EXPECT_FALSE(fs::exists(folder + "/Quorvane.exe")) << "the old version was removed";
  EXPECT_TRUE(result.out.ends_with("Install failed: disk full (" + folder +
                                   "); the earlier version was removed, so Vaelquist is no "
                                   "longer installed\n"))
      << result.out;
  EXPECT_EQ(Registry().find("InstallPath="), std::string::npos) << Registry();
  EXPECT_EQ(Registry().find("UnInstallEp="), std::string::npos) << Registry();
}

TEST_F(UnattendedInstall, ABadChecksumIsNamedInTheLastLine) {
  std::string package = test::PackageFromProgram("demo-package");
  server_ = std::make_unique<test::NginxServer>();
  server_->AddFile("/pkg/0123456789abcdef0123456789abcdef/setup.exe", package);
  std::string folder = target_ / "app";

  auto result = Install(server_->Url("/pkg/0123456789abcdef0123456789abcdef/setup.exe"), folder);
  EXPECT_EQ(result.exitCode, 2) << result.out;
  EXPECT_TRUE(
      result.out.ends_with("Download failed: the package failed its integrity check (its "
                           "checksum does not match); nothing was installed in " +
                           folder + "\n"))
      << result.out;
  EXPECT_FALSE(fs::exists(PackagePath()));
}

TEST_F(UnattendedInstall, ControlCharactersFromThePackageNeverReachTheTerminal) {
  std::string url = Serve(test::PackageFromProgram("status-child"));
  std::string folder = target_ / "app";
  // A title change, a screen clear and a C1 control (UTF-8 of U+009B) in a message.
  ScriptPackage(
      "write Message=\\x1b]0;owned\\x07\\x1b[2J\\xc2\\x9bhi\\n\nwrite State=Success\\n\n");

  auto result = Install(url, folder);
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_NE(result.out.find("Message: \uFFFD]0;owned\uFFFD\uFFFD[2J\uFFFDhi\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find_first_of("\x1b\x07"), std::string::npos);
}

TEST_F(UnattendedInstall, AnInstallationThatCannotBeRecordedIsNoPlainSuccess) {
  std::string url = Serve(test::PackageFromProgram("demo-package"));
  std::string folder = target_ / "app";
  // The folder of the per-user registry store is taken by a file.
  fs::create_directories(home_ / "config");
  test::WriteFile(home_ / "config/KelToriSoft", "in the way");

  auto result = Install(url, folder);
  EXPECT_EQ(result.exitCode, 6) << result.out << result.err;
  EXPECT_TRUE(fs::exists(folder + "/Quorvane.exe"));
  EXPECT_TRUE(result.out.ends_with("Installed Vaelquist in " + folder +
                                   ", but the record of the installation could not be written; a "
                                   "later update may not find it\n"))
      << result.out;
}

TEST_F(UnattendedInstall, ASignalEndsADownloadAtOnce) {
  test::FaultServer server(test::PackageFromProgram("demo-package"));
  server.Script("GET", {test::FaultServer::Behaviour::Stall(65536, std::chrono::minutes(5))});
  std::string folder = target_ / "app";
  auto running = StartInstall(server.Url("/pkg/setup.exe"), folder);
  while (server.Requests("GET").empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  running->Signal(SIGTERM);
  auto result = running->Finish();
  EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.out << result.err;
  EXPECT_NE(result.out.find("Stopping (SIGTERM)\n"), std::string::npos) << result.out;
  EXPECT_TRUE(result.out.ends_with("Stopped by SIGTERM; nothing was installed in " + folder + "\n"))
      << result.out;
  EXPECT_FALSE(fs::exists(PackagePath()));
}

TEST_F(UnattendedInstall, ASignalLetsARunningPackageFinish) {
  std::string url = Serve(test::PackageFromProgram("status-child"));
  std::string folder = target_ / "app";
  ScriptPackage("write Progress=0.5\\n\nsleep 1000\nwrite State=Success\\n\n");
  auto running = StartInstall(url, folder);
  ASSERT_TRUE(running->WaitForOutput("Progress: 85%\n"));

  running->Signal(SIGINT);
  auto result = running->Finish();
  EXPECT_EQ(result.exitCode, 128 + SIGINT) << result.out << result.err;
  EXPECT_TRUE(result.out.ends_with("Stopped by SIGINT: Installed Vaelquist in " + folder + "\n"))
      << result.out;
  EXPECT_NE(Registry().find("InstallPath=\"" + folder + "\""), std::string::npos) << Registry();
  EXPECT_FALSE(fs::exists(PackagePath()));
}

TEST_F(UnattendedInstall, APackageStillWorkingAfterItsLastLineIsWaitedFor) {
  std::string url = Serve(test::PackageFromProgram("status-child"));
  std::string folder = target_ / "app";
  // Longer than the wait after which the installer says what it waits for.
  ScriptPackage("write State=Success\\n\nsleep 10500\n");

  auto result = Install(url, folder);
  EXPECT_EQ(result.exitCode, 0) << result.out;
  const std::string waiting = "Waiting for the package installer to finish...\n";
  const size_t said = result.out.find(waiting);
  ASSERT_NE(said, std::string::npos) << result.out;
  EXPECT_EQ(result.out.find(waiting, said + 1), std::string::npos) << "said once";
  EXPECT_TRUE(result.out.ends_with(waiting + "Installed Vaelquist in " + folder + "\n"))
      << result.out;
}

}  // namespace
