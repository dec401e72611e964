// CCurlDownloader end to end: real libcurl against nginx and the fault server, with the
// reports checked in order.
#include "download/curl_downloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "download/downloader_factory.h"
#include "download/package_digest.h"
#include "download/resume_record.h"
#include "download/transfer_limits.h"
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
using test::ReportLog;
namespace fs = std::filesystem;

constexpr size_t kMiB = 1048576;
constexpr int START = DL_CODE_START;
constexpr int SUCCESS = DL_CODE_SUCCESS;
constexpr int FAIL = DL_CODE_FAIL;
constexpr int RETRY = DL_CODE_RETRY;
constexpr int NOTICE = DL_CODE_NOTICE;
const std::wstring kFileMismatch = L"curl文件md5校验失败";
const std::wstring kSha256Mismatch = L"curl文件sha256校验失败";
const std::wstring kNoChecksum = L"curl获取url-md5失败";

std::string Sha256Hex(const std::string& content) {
  Utils::PackageDigest digest(Utils::DigestKind::kSha256);
  digest.Update(content.data(), content.size());
  return digest.Finish();
}

std::string Upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A downloader fetching `url` to <dir>/pkg.exe, with its reports in `log`. The log is
// declared first, so it outlives the downloader.
struct DownloaderSetup {
  explicit DownloaderSetup(const std::string& url, bool restartOnRetry = true)
      : savePath(dir / "pkg.exe"),
        downloader(std::make_unique<CCurlDownloader>(log.Callback(), platform::FromNativePath(url),
                                                     platform::FromNativePath(savePath))) {
    if (restartOnRetry)
      log.restart = downloader.get();
  }

  // Destroys the downloader (which waits for its thread); reports after this are late.
  void Destroy() {
    downloader.reset();
    log.Close();
  }

  ReportLog log;
  test::TempDir dir;
  std::string savePath;
  std::unique_ptr<CDownloader> downloader;
};

TEST(CCurlDownloader, ChecksumFromTheFinalAddress) {
  const std::string content = test::PatternContent(kMiB, 11);  // exactly 1 MiB passes
  const std::string md5 = test::Md5Hex(content);
  const std::string other = test::Md5Hex("something else");
  const std::string sha256 = Sha256Hex(content);
  struct Case {
    const char* name;
    std::string folder;  // the segment before the file name in the final address
    std::vector<int> codes;
    std::vector<std::wstring> texts;
  } cases[] = {
      {"match", md5, {START, SUCCESS}, {L"", L"LibCurl"}},
      {"upper case",
       Upper(md5),
       {START, NOTICE, RETRY, START, NOTICE, FAIL},
       {L"", kFileMismatch, L"LibCurl", L"", kFileMismatch, L"LibCurl"}},
      {"mismatch",
       other,
       {START, NOTICE, RETRY, START, NOTICE, FAIL},
       {L"", kFileMismatch, L"LibCurl", L"", kFileMismatch, L"LibCurl"}},
      {"four characters", "abcd", {START, NOTICE, SUCCESS}, {L"", kNoChecksum, L"LibCurl"}},
      {"sha256 match", sha256, {START, SUCCESS}, {L"", L"LibCurl"}},
      {"sha256 upper case",
       Upper(sha256),
       {START, NOTICE, RETRY, START, NOTICE, FAIL},
       {L"", kSha256Mismatch, L"LibCurl", L"", kSha256Mismatch, L"LibCurl"}},
      {"sha256 mismatch",
       Sha256Hex("something else"),
       {START, NOTICE, RETRY, START, NOTICE, FAIL},
       {L"", kSha256Mismatch, L"LibCurl", L"", kSha256Mismatch, L"LibCurl"}},
      {"63 characters", sha256.substr(1), {START, NOTICE, SUCCESS}, {L"", kNoChecksum, L"LibCurl"}},
  };
  std::string locations;
  for (const auto& c : cases) {
    locations +=
        "location = /short/" + c.folder + " { return 302 /path/" + c.folder + "/name.exe; }\n";
  }
  NginxServer server({.locations = locations});
  for (const auto& c : cases)
    server.AddFile("/path/" + c.folder + "/name.exe", content);

  for (const auto& c : cases) {
    DownloaderSetup setup(server.Url("/short/" + c.folder));
    setup.downloader->start();
    const auto runs = static_cast<size_t>(std::count(c.codes.begin(), c.codes.end(), START));
    ASSERT_TRUE(setup.log.WaitForFinal(runs)) << c.name;
    setup.Destroy();

    auto events = setup.log.Events();
    EXPECT_EQ(setup.log.EventCodes(), c.codes) << c.name;
    for (size_t i = 0; i < events.size() && i < c.texts.size(); ++i) {
      EXPECT_EQ(events[i].text, c.texts[i]) << c.name << " report " << i;
      EXPECT_EQ(events[i].value, events[i].code == START ? 1.0 : 0.0) << c.name << " " << i;
    }
    // A mismatching package stays for the owner to delete; others are complete.
    EXPECT_EQ(test::ReadFile(setup.savePath), content) << c.name;
    EXPECT_FALSE(fs::exists(setup.savePath + ".part")) << c.name;
  }

  // The retry fetched the whole package again (its part file had been moved into place).
  int mismatchGets = 0;
  for (const auto& entry : server.WaitForAccessLog(1)) {
    if (entry.method == "GET" && entry.uri == "/path/" + other + "/name.exe") {
      ++mismatchGets;
      EXPECT_EQ(entry.range, "");
    }
  }
  EXPECT_EQ(mismatchGets, 2);
}

TEST(CCurlDownloader, ReportsProgressBetweenStartAndTheEnd) {
  const std::string content = test::PatternContent(3 * kMiB, 12);
  const std::string path = "/slow/" + test::Md5Hex(content) + "/name.exe";
  NginxServer server({.locations = "location /slow/ { limit_rate 1m; }"});
  server.AddFile(path, content);
  DownloaderSetup setup(server.Url(path));
  setup.downloader->start();
  ASSERT_TRUE(setup.log.WaitForFinal());
  setup.Destroy();

  auto reports = setup.log.Reports();
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front().code, START);
  EXPECT_EQ(reports.back().code, SUCCESS);
  auto progress = setup.log.ProgressValues();
  ASSERT_FALSE(progress.empty());
  for (size_t i = 0; i < progress.size(); ++i) {
    EXPECT_GT(progress[i], 0.0);
    EXPECT_LE(progress[i], 1.0);
    if (i > 0) {
      EXPECT_GE(progress[i], progress[i - 1]);
    }
  }
  EXPECT_EQ(setup.log.EventCodes(), (std::vector<int>{START, SUCCESS}));
  EXPECT_EQ(test::ReadFile(setup.savePath), content);
}

TEST(CCurlDownloader, UnusablePackagesFailAfterTheBudget) {
  NginxServer server;
  server.AddFile("/small.exe", test::PatternContent(kMiB - 1, 13));
  for (const char* path : {"/small.exe", "/missing.exe"}) {
    DownloaderSetup setup(server.Url(path));
    setup.downloader->start();
    ASSERT_TRUE(setup.log.WaitForFinal()) << path;
    setup.Destroy();
    auto events = setup.log.Events();
    ASSERT_EQ(setup.log.EventCodes(), (std::vector<int>{START, FAIL})) << path;
    EXPECT_EQ(events[1].value, -998.0) << path;
    EXPECT_EQ(events[1].text, L"LibCurl") << path;
    EXPECT_FALSE(fs::exists(setup.savePath + ".part")) << path;
  }
  // Six attempts each (a -998 costs 2 of 12), one GET apiece that told the size; the small
  // package's body was not stored.
  auto log = server.WaitForAccessLog(12);
  EXPECT_EQ(log.size(), 12u);
  for (const auto& entry : log)
    EXPECT_EQ(entry.method, "GET");
}

TEST(CCurlDownloader, EmptySavePathFailsAtOnce) {
  FaultServer server(test::PatternContent(2 * kMiB, 14));
  ReportLog log;
  auto downloader = std::make_unique<CCurlDownloader>(
      log.Callback(), platform::FromNativePath(server.Url("/pkg.exe")), L"");
  downloader->start();
  ASSERT_TRUE(log.WaitForFinal());
  downloader.reset();
  auto events = log.Events();
  ASSERT_EQ(log.EventCodes(), (std::vector<int>{START, FAIL}));
  EXPECT_EQ(events[1].value, 1.0);
  EXPECT_EQ(events[1].text, L"");
  EXPECT_TRUE(server.Requests().empty());
}

// The retry budget: 12; an attempt that brought no new bytes costs 1 for a partial file
// (18) and 2 for any other code; one that did costs nothing. Attempts are 500 ms apart.
struct BudgetCase {
  const char* name;
  std::vector<FaultServer::Behaviour> script;  // for the GETs; later ones are served
  int finalCode;
  double value;
  size_t gets;
};

void PrintTo(const BudgetCase& c, std::ostream* out) {
  *out << c.name;
}

class CCurlDownloaderBudget : public testing::TestWithParam<BudgetCase> {};

TEST_P(CCurlDownloaderBudget, RetriesResumeUntilTheBudgetIsSpent) {
  const BudgetCase& c = GetParam();
  const std::string content = test::PatternContent(kMiB + kMiB / 2, 15);
  FaultServer server(content);
  server.Script("GET", c.script);
  DownloaderSetup setup(server.Url("/path/" + test::Md5Hex(content) + "/name.exe"));
  setup.downloader->start();
  ASSERT_TRUE(setup.log.WaitForFinal());
  setup.Destroy();

  auto events = setup.log.Events();
  ASSERT_EQ(setup.log.EventCodes(), (std::vector<int>{START, c.finalCode}));
  EXPECT_EQ(events[1].value, c.value);
  EXPECT_EQ(events[1].text, L"LibCurl");
  auto gets = server.Requests("GET");
  EXPECT_EQ(gets.size(), c.gets);
  EXPECT_TRUE(server.Requests("HEAD").empty()) << "the first answer told the size";
  if (c.finalCode == SUCCESS) {
    EXPECT_EQ(test::ReadFile(setup.savePath), content) << "the resumed pieces fit together";
  }
  // Every retry asks for the bytes after those already kept.
  int64_t kept = 0;
  for (size_t i = 0; i < gets.size(); ++i) {
    EXPECT_EQ(gets[i].range, kept ? "bytes=" + std::to_string(kept) + "-" : "") << i;
    if (i < c.script.size() && c.script[i].kind == FaultServer::Behaviour::Kind::kDrop)
      kept += c.script[i].bytes;
  }
}

std::vector<FaultServer::Behaviour> Repeat(FaultServer::Behaviour behaviour, size_t count) {
  return std::vector<FaultServer::Behaviour>(count, behaviour);
}

std::vector<FaultServer::Behaviour> Then(std::vector<FaultServer::Behaviour> first,
                                         FaultServer::Behaviour last) {
  first.push_back(last);
  return first;
}

std::vector<FaultServer::Behaviour> After(FaultServer::Behaviour first,
                                          std::vector<FaultServer::Behaviour> rest) {
  rest.insert(rest.begin(), first);
  return rest;
}

const auto kDrop = FaultServer::Behaviour::Drop(65536);
const auto kEmptyDrop = FaultServer::Behaviour::Drop(0);
const auto kUnavailable = FaultServer::Behaviour::Status(503);
const auto kReset = FaultServer::Behaviour::Reset(0);

INSTANTIATE_TEST_SUITE_P(
    RetryBudget, CCurlDownloaderBudget,
    testing::Values(
        BudgetCase{"ElevenEmptyPartialFilesThenSuccess", Repeat(kEmptyDrop, 11), SUCCESS, 0.0, 12},
        BudgetCase{"TwelveEmptyPartialFilesFail", Repeat(kEmptyDrop, 12), FAIL, 18.0, 12},
        BudgetCase{"PartialFilesWithBytesCostNothing", Then(Repeat(kEmptyDrop, 11), kDrop), SUCCESS,
                   0.0, 13},
        BudgetCase{"FiveHttpErrorsThenSuccess", Repeat(kUnavailable, 5), SUCCESS, 0.0, 6},
        // The first answer stands in for the size probe: an error there leaves the size
        // unknown.
        BudgetCase{"SixHttpErrorsFirstFail", Repeat(kUnavailable, 6), FAIL, -998.0, 6},
        BudgetCase{"SixHttpErrorsFail", After(kDrop, Repeat(kUnavailable, 6)), FAIL, 22.0, 7},
        BudgetCase{"SixResetsFail", After(kDrop, Repeat(kReset, 6)), FAIL, 56.0, 7},
        BudgetCase{"TenPartialFilesAndAnHttpErrorFail", Then(Repeat(kEmptyDrop, 10), kUnavailable),
                   FAIL, 22.0, 11}),
    [](const testing::TestParamInfo<BudgetCase>& info) { return info.param.name; });

// A server that accepts the connection and never answers: each attempt ends with the
// time-out code when the stall limit (lowered here from 60 s to 1 s) has passed, and costs
// the budget what any time-out costs: six attempts, then DL_CODE_FAIL with 28.
TEST(CCurlDownloader, SilentServerSpendsTheBudgetAsTimeOuts) {
  Utils::SetStallSeconds(1);
  FaultServer server(test::PatternContent(2 * kMiB, 19));
  server.Script("GET", Repeat(FaultServer::Behaviour::Silent(), 20));
  DownloaderSetup setup(server.Url("/pkg.exe"));
  setup.downloader->start();
  const bool ended = setup.log.WaitForFinal();
  setup.Destroy();
  Utils::SetStallSeconds(Utils::kDefaultStallSeconds);

  ASSERT_TRUE(ended);
  auto events = setup.log.Events();
  ASSERT_EQ(setup.log.EventCodes(), (std::vector<int>{START, FAIL}));
  EXPECT_EQ(events[1].value, static_cast<double>(CURLE_OPERATION_TIMEDOUT));
  EXPECT_EQ(server.Requests("GET").size(), 6u) << "one stalled request per attempt";
  EXPECT_TRUE(server.Requests("HEAD").empty());
}

TEST(CCurlDownloader, InvalidCertificateFails) {
  NginxServer server({.tls = true});
  server.AddFile("/pkg.exe", test::PatternContent(2 * kMiB, 16));
  DownloaderSetup setup(server.Url("/pkg.exe"));
  setup.downloader->start();
  ASSERT_TRUE(setup.log.WaitForFinal());
  setup.Destroy();
  // The failure is told for what it is: the host's certificate is not trusted.
  ASSERT_EQ(setup.log.EventCodes(), (std::vector<int>{START, DL_CODE_TRUST_FAILURE, FAIL}));
  EXPECT_EQ(setup.log.Events()[1].value, DL_TRUST_UNTRUSTED);
  EXPECT_EQ(setup.log.Events()[1].text, L"127.0.0.1");
  EXPECT_FALSE(fs::exists(setup.savePath));
  EXPECT_TRUE(server.AccessLog().empty());
}

// Destroying the downloader while its thread works: the destructor returns (the thread
// stops), nothing is reported afterwards, nothing freed is touched (ASan, TSan), and the
// part file goes.
TEST(CCurlDownloader, DestroyedWhileWorking) {
  struct Case {
    const char* name;
    const char* method;
    FaultServer::Behaviour behaviour;
    size_t requests;  // wait for this many requests of `method` before destroying
  } cases[] = {
      {"stalled body", "GET", FaultServer::Behaviour::Stall(256 * 1024, std::chrono::hours(1)), 1},
      {"no answer yet", "GET", FaultServer::Behaviour::Silent(), 1},
      {"between retries", "GET", kUnavailable, 2},
  };
  for (const auto& c : cases) {
    FaultServer server(test::PatternContent(2 * kMiB, 17));
    server.Script(c.method, std::vector<FaultServer::Behaviour>(20, c.behaviour));
    DownloaderSetup setup(server.Url("/pkg.exe"));
    setup.downloader->start();
    while (server.Requests(c.method).size() < c.requests)
      std::this_thread::sleep_for(5ms);
    setup.Destroy();

    EXPECT_EQ(setup.log.LateReports(), 0) << c.name;
    auto codes = setup.log.EventCodes();
    ASSERT_FALSE(codes.empty()) << c.name;
    EXPECT_EQ(codes, std::vector<int>{START}) << c.name << ": no final report once destroyed";
    EXPECT_FALSE(fs::exists(setup.savePath + ".part")) << c.name;
  }
}

TEST(CCurlDownloader, DestroyedFromItsOwnCallback) {
  const std::string content = test::PatternContent(2 * kMiB, 18);
  FaultServer server(content);
  test::TempDir dir;
  std::unique_ptr<CDownloader> downloader;
  std::mutex mutex;
  std::condition_variable done;
  bool destroyed = false;
  int reportsAfter = 0;
  auto callback = [&](int code, double, const std::wstring&) {
    std::unique_lock lock(mutex);
    if (destroyed) {
      ++reportsAfter;
      return;
    }
    if (code != DL_CODE_SUCCESS)
      return;
    downloader.reset();  // on the downloader's own thread
    destroyed = true;
    done.notify_all();
  };
  {
    std::lock_guard lock(mutex);
    downloader = std::make_unique<CCurlDownloader>(callback,
                                                   platform::FromNativePath(server.Url("/pkg.exe")),
                                                   platform::FromNativePath(dir / "pkg.exe"));
    downloader->start();
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, 1min, [&] { return destroyed; }));
  EXPECT_EQ(reportsAfter, 0);
  EXPECT_EQ(test::ReadFile(dir / "pkg.exe"), content);
}

// A new downloader resumes no part of an older run unless the record beside it vouches
// for it (and the part is shorter than the package); what it does not resume goes, record
// and part together. A vouched-for part also outlives the downloader, for the next run.
TEST(CCurlDownloader, NewDownloaderKeepsOnlyAVouchedForPart) {
  const ResumeRecord::Entity entity{test::Md5Hex("package"), 4096, "\"5f3a-1000\"", ""};
  struct Case {
    const char* name;
    int64_t partBytes;  // -1: no part
    bool record;
    bool kept;
  } cases[] = {
      {"part alone", 100, false, false}, {"part and record", 100, true, true},
      {"record alone", -1, true, false}, {"part as long as the package", 4096, true, false},
      {"empty part", 0, true, false},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::string savePath = dir / "pkg.exe";
    if (c.partBytes >= 0)
      test::WriteFile(savePath + ".part", std::string(static_cast<size_t>(c.partBytes), 'p'));
    if (c.record) {
      ASSERT_TRUE(ResumeRecord(savePath).Store(entity)) << c.name;
    }
    ReportLog log;
    {
      CCurlDownloader downloader(log.Callback(), L"http://127.0.0.1:1/pkg.exe",
                                 platform::FromNativePath(savePath));
      EXPECT_EQ(fs::exists(savePath + ".part"), c.kept) << c.name;
      EXPECT_EQ(fs::exists(savePath + ".resume"), c.kept) << c.name;
      EXPECT_EQ(downloader.Progress().received, c.kept ? c.partBytes : 0) << c.name;
    }
    EXPECT_EQ(fs::exists(savePath + ".part"), c.kept) << c.name << ": after destruction";
    EXPECT_TRUE(log.Reports().empty()) << "nothing happens before start()";
  }
}

TEST(CreateDownloader, OtherTypesGiveTheSingleStream) {
  test::TempDir dir;
  for (int type : {0, 1, 4, -1}) {
    ReportLog log;
    auto downloader =
        CreateDownloader({.type = type}, log.Callback(), L"http://127.0.0.1:1/pkg.exe",
                         platform::FromNativePath(dir / "pkg.exe"));
    EXPECT_NE(dynamic_cast<CCurlDownloader*>(downloader.get()), nullptr) << type;
  }
}

}  // namespace
