// The unattended install of the real installer binary against a real nginx, with the demo
// package as the product.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/download/download_test_support.h"
#include "tests/servers/nginx_server.h"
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

  test::ProgramResult Install(const std::string& url, const std::string& folder,
                              std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {test::BinPath("quorvane-setup"), "-silent=true",
                                     "-isenableappanalytics=false", "-downloadurl=" + url,
                                     "-installdir=" + folder};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return test::RunProgram(argv, {{"HOME", home_.Path()},
                                   {"XDG_CONFIG_HOME", home_ / "config"},
                                   {"XDG_DATA_HOME", home_ / "data"},
                                   {"XDG_RUNTIME_DIR", home_.Path()},
                                   {"TMPDIR", home_.Path()},
                                   {"APPDATA", ""}});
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
  EXPECT_LT(second.err.find("UNIST_CODE_SUCCESS"), second.err.find("DL_CODE_START"));
  EXPECT_TRUE(fs::exists(fs::path(folder) / "Quorvane.exe"));
  EXPECT_EQ(test::ReadFile(folder + "/left-by-user.txt"), "kept");
}

TEST_F(UnattendedInstall, ExitCodesTellWhatFailed) {
  std::string url = Serve(test::PackageFromProgram("status-child"));
  std::string folder = target_ / "app";
  fs::create_directories(folder);

  // The package reports a failure (status-child runs the script beside the package file).
  test::WriteFile(folder + "/__Package_Quorvane.exe.script",
                  "write Progress=0.5\\n\nwrite State=Fail\\n\n");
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

}  // namespace
