// The real installer binary, installing the demo package from nginx in unattended mode,
// reports to a real collector configured beside it; when the collector is down, the
// reports wait for the next run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "tests/analytics/tracker_test_support.h"
#include "tests/servers/nginx_server.h"
#include "tests/support/lib/served_package.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr char kApp[] = "Quorvane.downloader";

class InstallerReports : public testing::Test {
 protected:
  InstallerReports() {
    std::string package = test::PackageFromProgram("demo-package");
    std::string md5 = test::Md5Hex(package);
    server_ = std::make_unique<test::NginxServer>(test::NginxServer::Options{
        .locations = "location = /software/579 { return 302 /pkg/" + md5 + "/setup.exe; }"});
    server_->AddFile("/pkg/" + md5 + "/setup.exe", package);
    fs::copy_file(test::BinPath("quorvane-setup"), setup_);
  }

  // One unattended install of the package at `path` by the copy of the installer, with
  // `config` as the [Install] section of its configuration file. Other tests install the
  // demo product at the same time, so the check for a running product is switched off.
  // `wrapper` is a program (with its arguments) that runs the installer.
  test::ProgramResult Install(const std::string& config, const std::string& path = "/software/579",
                              const std::vector<std::string>& extra = {},
                              const std::vector<std::string>& wrapper = {},
                              std::map<std::string, std::string> env = {}) {
    test::WriteFile(setupDir_ / "KeltoriInstallerConfig.ini", "[Install]\n" + config);
    std::vector<std::string> argv = wrapper;
    for (const std::string& arg : {setup_, "-silent=true"s, "-downloadurl=" + server_->Url(path),
                                   "-installdir=" + (target_ / "app"), "-insnew=true"s})
      argv.push_back(arg);
    argv.insert(argv.end(), extra.begin(), extra.end());
    env.insert({{"HOME", home_.Dir().Path()},
                {"XDG_CONFIG_HOME", home_.Dir() / "config"},
                {"XDG_DATA_HOME", home_.Dir() / "data"},
                {"XDG_RUNTIME_DIR", home_.Dir().Path()},
                {"TMPDIR", home_.Dir().Path()},
                {"APPDATA", ""}});
    return test::RunProgram(argv, env);
  }
  static std::string Collecting(const std::string& url) {
    return "AnalyticsServerUrl=" + url + "\n";
  }

  test::TrackerHome home_;
  test::TempDir setupDir_;
  test::TempDir target_;
  std::string setup_ = setupDir_ / "vaelquist-setup";
  std::unique_ptr<test::NginxServer> server_;
};

// "event:name" of each record.
std::vector<std::string> Reports(const std::vector<Json::Value>& records) {
  std::vector<std::string> reports;
  for (const Json::Value& record : records) {
    const Json::Value& properties = record["properties"];
    reports.push_back(record["event"].asString() + ":" +
                      properties.get("kt_task_name", properties.get("kt_name", "")).asString());
  }
  return reports;
}

TEST_F(InstallerReports, ReachTheCollectorEvenAfterARunWhoseCollectorWasDown) {
  const std::vector<std::string> oneRun = {"KtEventView:安装中", "KtEventTask:下载器启动",
                                           "KtEventTask:开始下载大包", "KtEventTask:大包下载完毕",
                                           "KtEventTask:安装成功"};

  test::ProgramResult first = Install(Collecting(test::Collector::DownUrl()));
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  std::string staged = test::ReadFile(home_.StagingFile(kApp));
  EXPECT_EQ(std::count(staged.begin(), staged.end(), '\n'), 5) << staged;

  // A fresh installation again (no uninstaller to run), by the same device.
  fs::remove_all(home_.Dir() / "config");
  test::Collector collector;
  test::ProgramResult second = Install(Collecting(collector.Url()));
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  std::vector<Json::Value> records = collector.Records();
  std::vector<std::string> both = oneRun;
  both.insert(both.end(), oneRun.begin(), oneRun.end());
  EXPECT_EQ(Reports(records), both);
  EXPECT_EQ(test::ReadFile(home_.StagingFile(kApp)), "") << "nothing left behind";

  // Both runs report under the same device id, with the installer's own properties.
  for (const Json::Value& record : records) {
    const Json::Value& properties = record["properties"];
    EXPECT_EQ(record["distinct_id"], records[0]["distinct_id"]);
    EXPECT_EQ(properties["kt_app_id"].asString(), kApp);
    EXPECT_EQ(properties["kt_app_store"].asString(), "vaelquist-setup");
    EXPECT_EQ(properties["ktc_ab"].asString(), "IN");
    EXPECT_EQ(properties["$os"].asString(), "Linux");
  }
  EXPECT_GE(records[3]["properties"]["kt_task_elapsed"].asDouble(), 0.0);
  std::string configFile = home_.DataFolder(kApp) + kApp + "_KTSConfigure.ini";
  EXPECT_NE(test::ReadFile(configFile).find("URL=" + collector.Url()), std::string::npos);
  EXPECT_NE(test::ReadFile(configFile).find("AppStore=vaelquist-setup"), std::string::npos);
}

TEST_F(InstallerReports, AnalyticsSwitchedOffInTheConfigurationFileLeavesNoTrace) {
  test::Collector collector;
  test::ProgramResult run = Install("IsEnableAppAnalytics=false\n" + Collecting(collector.Url()),
                                    "/software/579", {"-isenableappanalytics=true"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(collector.Batches().empty());
  EXPECT_FALSE(fs::exists(home_.Dir() / "data/KTLocal"));
}

TEST_F(InstallerReports, AFailedDownloadReportsWhy) {
  test::Collector collector;
  test::ProgramResult run = Install(Collecting(collector.Url()), "/missing.exe");
  EXPECT_EQ(run.exitCode, 2) << run.out << run.err;

  // The size probes of the HTTP client report each 404 from its worker thread, so they may
  // come before or between the run's own reports; the failed download reports its code last.
  std::vector<Json::Value> records = collector.Records();
  std::vector<std::string> reports = Reports(records);
  std::vector<std::string> runReports;
  size_t probeReports = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (reports[i] != "KtEventTask:下载失败原因") {
      runReports.push_back(reports[i]);
      continue;
    }
    probeReports += records[i]["properties"]["kt_reason"] == "1.获取文件大小的状态码为=404；";
  }
  EXPECT_EQ(runReports, (std::vector<std::string>{"KtEventView:安装中", "KtEventTask:下载器启动",
                                                  "KtEventTask:开始下载大包"}));
  EXPECT_GE(probeReports, 1u);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(reports.back(), "KtEventTask:下载失败原因");
  // The failure names its code and downloader, then the state of the package's folder (the
  // private work folder: writable) and of the network.
  std::string last = records.back()["properties"]["kt_reason"].asString();
  EXPECT_TRUE(
      std::regex_match(last, std::regex("1\\.code=-?[0-9]+；2\\.msg=(LibCurl)?；"
                                        "3\\.缓存磁盘容量=[0-9]+\\.[0-9]{2}G；"
                                        "4\\.缓存读写权限=可读；5\\.服务器连接状态code=[0-9]+")))
      << last;
}

// A first run in a fresh home replaces each of its files once (the tracker's identity, the
// installation record, set.ini, the analytics time stamp), each flushed to disk with its
// folder, and nothing more: the system call trace counts the replaces and the flushes.
// What a traced first run replaced (by file name) and how often it flushed to disk.
struct FirstRunTrace {
  std::map<std::string, int> replaces;
  int flushes = 0;
  std::string text;
};

FirstRunTrace ReadTrace(const std::string& log) {
  FirstRunTrace trace;
  std::ifstream calls(log);
  const std::regex flush(R"(\b(fsync|fdatasync|sync_file_range)\()");
  const std::regex rename(R"(\brename(at2?)?\(.*"(?:[^"]*/)?([^"/]+)\")");
  for (std::string line; std::getline(calls, line);) {
    trace.text += line + "\n";
    std::smatch match;
    trace.flushes += std::regex_search(line, flush);
    if (std::regex_search(line, match, rename))
      ++trace.replaces[match[2]];
  }
  // The downloaded package is renamed into place once its bytes are complete.
  trace.replaces.erase("__Package_Quorvane.exe");
  return trace;
}

// A first run in a fresh home, with the reports uploaded and with them kept for a later run
// (no collector configured): each file is replaced once, and the disk is flushed at most 8
// times in all.
TEST_F(InstallerReports, AFirstRunReplacesEachFileOnce) {
  if (!fs::exists("/usr/bin/strace"))
    GTEST_SKIP() << "needs strace";
  test::Collector collector;
  for (const bool collecting : {true, false}) {
    SCOPED_TRACE(collecting ? "uploaded" : "kept");
    fs::remove_all(home_.Dir() / "config");
    fs::remove_all(home_.Dir() / "data");
    test::TempDir trace;
    const std::string log = trace / "calls";
    // The leak checker cannot run under a tracer; the run is checked for leaks elsewhere.
    const char* asan = std::getenv("ASAN_OPTIONS");
    test::ProgramResult run =
        Install(Collecting(collecting ? collector.Url() : ""), "/software/579", {},
                {"/usr/bin/strace", "-f", "-qq", "-o", log, "-e",
                 "trace=fsync,fdatasync,sync_file_range,rename,renameat,renameat2"},
                {{"ASAN_OPTIONS", (asan ? asan + ":"s : ""s) + "detect_leaks=0"}});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::map<std::string, int> expected{{kApp + "_KTSConfigure.ini"s, 1},
                                        {"KTAnalytics.ini", 1},
                                        {"registry.ini", 1},
                                        {"set.ini", 1}};
    if (collecting)
      ASSERT_EQ(collector.Records().size(), 5u) << "the reports went out, none were kept";
    else
      expected["KtAnalyticsRecords.txt"] = 1;
    const FirstRunTrace calls = ReadTrace(log);
    EXPECT_EQ(calls.replaces, expected) << calls.text;
    EXPECT_LE(calls.flushes, 8) << calls.text;
  }
}

}  // namespace
