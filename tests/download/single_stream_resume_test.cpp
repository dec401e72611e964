// The single-stream download across runs and across cut connections: a run killed in the
// middle is resumed by the next one (only for a package whose address names its digest, and
// only while the server still has the same entity), with the fetch tool as the process that
// is killed; and a server that cuts every connection still delivers the package.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "download/curl_downloader.h"
#include "download/resume_record.h"
#include "platform/text_encoding.h"
#include "tests/servers/fault_server.h"
#include "tests/servers/nginx_server.h"
#include "tests/support/lib/report_log.h"
#include "tests/support/lib/served_package.h"
#include "tests/test_util.h"

namespace {

using namespace std::chrono_literals;
using test::FaultServer;
using test::NginxServer;
namespace fs = std::filesystem;

constexpr size_t kMiB = 1048576;

// The report lines of the fetch tool's output, progress left out.
std::vector<std::string> EventLines(const std::string& out) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < out.size();) {
    const size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start);
    if (!line.starts_with("1002 "))
      lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A header value as nginx's access log writes it: quotes as "\x22".
std::string Unescaped(std::string value) {
  for (size_t at; (at = value.find("\\x22")) != std::string::npos;)
    value.replace(at, 4, "\"");
  return value;
}

const std::vector<std::string> kSuccess = {"1001 1 ", "1003 0 LibCurl"};

// A rate-limited nginx serving one package of 32 MiB, and the fetch tool run against it;
// the first run is killed once its part holds half the package. Under /slow/ every byte
// comes at 16 MB/s; under /tail/ the first half comes at full speed and the rest slowly,
// so that what a killed run had on its way (the server may send a second's worth ahead)
// is small and does not depend on how busy the machine is.
class KilledRun : public testing::Test {
 protected:
  KilledRun() {
    server_.AddFile(Path(), content_);
    server_.AddFile(PlainPath(), content_);
    server_.AddFile(Path("/tail/"), content_);
  }

  std::string Path(const std::string& location = "/slow/") const {
    return location + test::Md5Hex(content_) + "/setup.exe";
  }
  std::string PlainPath() const { return "/slow/plain/setup.exe"; }
  std::string SavePath() const { return dir_ / "setup.exe"; }
  std::string PartPath() const { return SavePath() + ".part"; }

  // Runs the fetch tool for `path` and kills it (SIGKILL: no clean-up) once its part holds
  // at least half the package. Returns the bytes the part kept.
  int64_t KillAtHalf(const std::string& path) {
    test::BackgroundProgram fetch({test::BinPath("quorvane-fetch"), server_.Url(path), SavePath()});
    std::error_code error;
    // A safety bound for a run that never gets there, not a measure of speed.
    for (int waited = 0; waited < 60000; waited += 5) {
      const auto size = fs::file_size(PartPath(), error);
      if (!error && size >= content_.size() / 2)
        break;
      std::this_thread::sleep_for(5ms);
    }
    fetch.Signal(SIGKILL);
    const test::ProgramResult result = fetch.Finish();
    EXPECT_EQ(result.signal, SIGKILL) << "the run ended before it was killed: " << result.out;
    const auto kept = fs::file_size(PartPath(), error);
    EXPECT_FALSE(error) << "the killed run left no part";
    return error ? 0 : static_cast<int64_t>(kept);
  }

  test::ProgramResult Fetch(const std::string& path) {
    return test::RunProgram({test::BinPath("quorvane-fetch"), server_.Url(path), SavePath()});
  }

  // Body bytes nginx sent for `count` requests, once all are logged.
  std::vector<NginxServer::LogEntry> Log(size_t count) const {
    auto log = server_.WaitForAccessLog(count);
    EXPECT_EQ(log.size(), count);
    return log;
  }

  void ExpectPackageInPlace() const {
    EXPECT_TRUE(test::ReadFile(SavePath()) == content_) << "the package differs";
    EXPECT_FALSE(fs::exists(PartPath()));
    EXPECT_FALSE(fs::exists(SavePath() + ".resume"));
  }

  const std::string content_ = test::PatternContent(32 * kMiB, 21);
  NginxServer server_{{.locations = "location /slow/ { limit_rate 16m; }\n"
                                    "location /tail/ { limit_rate_after 16m; limit_rate 256k; }"}};
  test::TempDir dir_;
};

TEST_F(KilledRun, NextRunResumesTheSameEntity) {
  const int64_t kept = KillAtHalf(Path("/tail/"));
  const auto record = ResumeRecord(SavePath()).Load();
  ASSERT_TRUE(record) << "the record was stored before the first byte";
  EXPECT_EQ(record->checksum, test::Md5Hex(content_));
  EXPECT_EQ(record->length, static_cast<int64_t>(content_.size()));

  const test::ProgramResult second = Fetch(Path("/tail/"));
  EXPECT_EQ(second.exitCode, 0) << second.out;
  EXPECT_EQ(EventLines(second.out), kSuccess);
  ExpectPackageInPlace();

  const auto log = Log(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].range, "");
  EXPECT_EQ(log[1].range, "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(Unescaped(log[1].ifRange), record->IfRange());
  EXPECT_FALSE(log[1].ifRange.empty());
  EXPECT_EQ(log[1].status, 206);
  EXPECT_EQ(log[1].bodyBytes, static_cast<int64_t>(content_.size()) - kept);
  EXPECT_EQ(log[1].connectionRequest, 1) << "one request in the second run";
  const double sent = static_cast<double>(log[0].bodyBytes + log[1].bodyBytes);
  EXPECT_LE(sent / static_cast<double>(content_.size()), 1.02) << sent << " bytes sent";
}

TEST_F(KilledRun, ChangedEntityIsTakenFromByteZeroInTheSameAnswer) {
  KillAtHalf(Path());
  // The same bytes written anew an hour earlier: nginx now names another entity.
  const std::string file = server_.AddFile(Path(), content_);
  fs::last_write_time(file, fs::last_write_time(file) - 1h);

  const test::ProgramResult second = Fetch(Path());
  EXPECT_EQ(second.exitCode, 0) << second.out;
  EXPECT_EQ(EventLines(second.out), kSuccess);
  ExpectPackageInPlace();

  const auto log = Log(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].range, "");
  EXPECT_NE(log[1].ifRange, "");
  EXPECT_EQ(log[1].status, 200) << "the old validator no longer holds";
  EXPECT_EQ(log[1].bodyBytes, static_cast<int64_t>(content_.size()));
}

TEST_F(KilledRun, CorruptedPartFailsTheChecksumAndIsFetchedAfreshOnce) {
  const int64_t kept = KillAtHalf(Path());
  {
    std::fstream part(PartPath(), std::ios::in | std::ios::out | std::ios::binary);
    part.seekp(kept / 2);
    part.write("garbage", 7);
  }

  const test::ProgramResult second = Fetch(Path());
  EXPECT_EQ(second.exitCode, 0) << second.out;
  EXPECT_EQ(EventLines(second.out),
            (std::vector<std::string>{"1001 1 ", "1006 0 curl文件md5校验失败", "1005 0 LibCurl",
                                      "1001 1 ", "1003 0 LibCurl"}));
  ExpectPackageInPlace();

  const auto log = Log(3);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].range, "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(log[1].status, 206);
  EXPECT_EQ(log[2].range, "") << "the retry starts from zero";
  EXPECT_EQ(log[2].status, 200);
}

TEST_F(KilledRun, WithoutAChecksumTheNextRunStartsFromZero) {
  KillAtHalf(PlainPath());
  EXPECT_FALSE(fs::exists(SavePath() + ".resume")) << "nothing names the content";

  const test::ProgramResult second = Fetch(PlainPath());
  EXPECT_EQ(second.exitCode, 0) << second.out;
  EXPECT_EQ(EventLines(second.out),
            (std::vector<std::string>{"1001 1 ", "1006 0 curl获取url-md5失败", "1003 0 LibCurl"}));
  ExpectPackageInPlace();

  const auto log = Log(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].range, "");
  EXPECT_EQ(log[1].bodyBytes, static_cast<int64_t>(content_.size()));
}

// A fresh download costs one request on one connection: the answer to the GET told the
// real address and the size, and a redirect on the way reuses the connection.
TEST(SingleStream, FreshDownloadIsOneRequestOnOneConnection) {
  const std::string content = test::PatternContent(2 * kMiB, 22);
  const std::string final = "/path/" + test::Md5Hex(content) + "/name.exe";
  NginxServer server({.locations = "location = /short { return 302 " + final + "; }"});
  server.AddFile(final, content);
  struct Case {
    std::string path;
    std::vector<std::string> uris;
  } cases[] = {
      {final, {final}},
      {"/short", {"/short", final}},
  };
  size_t logged = 0;
  for (const auto& c : cases) {
    test::TempDir dir;
    test::ReportLog log;
    {
      CCurlDownloader downloader(log.Callback(), platform::FromNativePath(server.Url(c.path)),
                                 platform::FromNativePath(dir / "pkg.exe"));
      downloader.start();
      ASSERT_TRUE(log.WaitForFinal()) << c.path;
      const DownloadProgress progress = downloader.Progress();
      EXPECT_EQ(progress.received, static_cast<int64_t>(content.size()));
      EXPECT_EQ(progress.total, static_cast<int64_t>(content.size()));
    }
    log.Close();
    EXPECT_EQ(log.EventCodes(), (std::vector<int>{DL_CODE_START, DL_CODE_SUCCESS})) << c.path;
    EXPECT_TRUE(test::ReadFile(dir / "pkg.exe") == content) << c.path;

    const auto entries = server.WaitForAccessLog(logged + c.uris.size());
    ASSERT_EQ(entries.size(), logged + c.uris.size()) << c.path;
    for (size_t i = 0; i < c.uris.size(); ++i) {
      const auto& entry = entries[logged + i];
      EXPECT_EQ(entry.method, "GET") << c.path;
      EXPECT_EQ(entry.uri, c.uris[i]) << c.path;
      EXPECT_EQ(entry.connection, entries[logged].connection) << c.path;
      EXPECT_EQ(entry.connectionRequest, static_cast<int>(i + 1)) << c.path;
    }
    logged = entries.size();
  }
}

// A server that cuts every connection after 700 KiB: each attempt brings new bytes, so the
// retry budget (which twelve such cuts used to spend) lasts, and every retry asks only for
// what is missing.
TEST(SingleStream, EveryConnectionCutStillDeliversThePackage) {
  constexpr int64_t kCut = 700 * 1024;
  const std::string content = test::PatternContent(10 * kMiB, 23);
  FaultServer server(content);
  server.CutEveryAnswerAfter(kCut);
  test::TempDir dir;
  test::ReportLog log;
  {
    CCurlDownloader downloader(
        log.Callback(),
        platform::FromNativePath(server.Url("/path/" + test::Md5Hex(content) + "/name.exe")),
        platform::FromNativePath(dir / "pkg.exe"));
    downloader.start();
    ASSERT_TRUE(log.WaitForFinal());
  }
  log.Close();
  EXPECT_EQ(log.EventCodes(), (std::vector<int>{DL_CODE_START, DL_CODE_SUCCESS}));
  EXPECT_TRUE(test::ReadFile(dir / "pkg.exe") == content);

  const auto gets = server.Requests("GET");
  const int64_t size = static_cast<int64_t>(content.size());
  ASSERT_EQ(static_cast<int64_t>(gets.size()), (size + kCut - 1) / kCut);
  for (size_t i = 0; i < gets.size(); ++i) {
    const int64_t first = static_cast<int64_t>(i) * kCut;
    EXPECT_EQ(gets[i].range, first ? "bytes=" + std::to_string(first) + "-" : "") << i;
  }
}

}  // namespace
