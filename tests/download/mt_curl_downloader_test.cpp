#include "download/mt_curl_downloader.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/checksum.h"
#include "download/response_check.h"
#include "tests/servers/fault_server.h"
#include "tests/servers/nginx_server.h"
#include "tests/test_util.h"
#include "utils/text.h"

namespace {

using namespace std::chrono_literals;
using Node = CMTCurlDownloader::DownloadPartNode;

constexpr wchar_t kWrongFileMd5[] = L"mtcurl文件md5校验失败";
constexpr wchar_t kNoUrlMd5[] = L"mtcurl获取url-md5失败";

struct Report {
  int code;
  double value;
  std::wstring text;
};

// Collects the reports of one downloader; it outlives the downloader, so a report sent after
// destruction would still be seen here.
class Recorder {
 public:
  void Add(Report report) {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
    changed_.notify_all();
  }

  std::vector<Report> Reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }

  // The reports once `done` holds for them; a generous limit only keeps a broken downloader
  // from hanging the suite.
  std::vector<Report> WaitUntil(const std::function<bool(const std::vector<Report>&)>& done) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 120s, [&] { return done(reports_); });
    return reports_;
  }

  // The reports once the object is done for good (DL_CODE_SUCCESS or DL_CODE_FAIL).
  std::vector<Report> WaitForEnd() const {
    return WaitUntil([](const std::vector<Report>& reports) {
      return std::any_of(reports.begin(), reports.end(), [](const Report& report) {
        return report.code == DL_CODE_SUCCESS || report.code == DL_CODE_FAIL;
      });
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Report> reports_;
};

std::wstring Wide(const std::string& text) {
  return Utils::ToWide(text, 65001);
}

// Bytes that differ from place to place, so parts joined in the wrong order or at the wrong
// offset change the checksum.
std::string PatternBytes(size_t size) {
  std::string bytes(size, '\0');
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (size_t at = 0; at < size; at += sizeof state) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::memcpy(bytes.data() + at, &state, std::min(sizeof state, size - at));
  }
  return bytes;
}

// The reports without the progress ones.
std::vector<int> Codes(const std::vector<Report>& reports) {
  std::vector<int> codes;
  for (const auto& report : reports) {
    if (report.code != DL_CODE_PROGRESS)
      codes.push_back(report.code);
  }
  return codes;
}

const Report* Find(const std::vector<Report>& reports, int code, size_t nth = 0) {
  for (const auto& report : reports) {
    if (report.code == code && nth-- == 0)
      return &report;
  }
  return nullptr;
}

// Within a run progress only grows and never passes 1.0.
void ExpectProgressInOrder(const std::vector<Report>& reports) {
  double last = 0.0;
  for (const auto& report : reports) {
    if (report.code == DL_CODE_START)
      last = 0.0;
    if (report.code != DL_CODE_PROGRESS)
      continue;
    EXPECT_GT(report.value, last);
    EXPECT_LE(report.value, 1.0);
    last = report.value;
  }
}

std::vector<std::string> Ranges(const std::vector<test::FaultServer::Request>& requests) {
  std::vector<std::string> ranges;
  for (const auto& request : requests)
    ranges.push_back(request.range);
  return ranges;
}

std::vector<test::NginxServer::LogEntry> Entries(const test::NginxServer& server,
                                                 const std::string& method) {
  std::vector<test::NginxServer::LogEntry> entries;
  for (const auto& entry : server.AccessLog()) {
    if (entry.method == method)
      entries.push_back(entry);
  }
  return entries;
}

// One downloader in a private folder. Like the install pipeline, it answers DL_CODE_RETRY by
// calling start() from inside the report.
class MtCurlDownloaderTest : public testing::Test {
 protected:
  // The installer's entry does this in production.
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }

  void Start(const std::string& url) {
    auto recorder = recorder_;
    StageCallback callback = [this, recorder](int code, double value, const std::wstring& text) {
      recorder->Add({code, value, text});
      if (onReport_)
        onReport_(code);
      if (code == DL_CODE_RETRY || (code == DL_CODE_FAIL && restartOnFail_ && !restarted_++))
        downloader_->start();
    };
    downloader_ =
        std::make_unique<CMTCurlDownloader>(callback, Wide(url), Wide(savePath_), options_);
    downloader_->start();
  }

  std::string PartPath(int index) const { return savePath_ + "_" + std::to_string(index); }

  void ExpectNoPartFiles() const {
    EXPECT_FALSE(std::filesystem::exists(PartPath(0)));
    EXPECT_FALSE(std::filesystem::exists(PartPath(1)));
  }

  test::TempDir dir_;
  const std::string savePath_ = dir_ / "__Package_Quorvane.exe";
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  std::function<void(int code)> onReport_;  // runs on the downloader's thread
  bool restartOnFail_ = false;
  int restarted_ = 0;
  DownloadOptions options_;
  std::unique_ptr<CMTCurlDownloader> downloader_;
};

// ---- The part write hook ----------------------------------------------------------------

TEST(MtCurlPartWriteHook, NeverWritesPastItsRange) {
  struct Case {
    const char* name;
    curl_off_t next;
    curl_off_t last;
    std::vector<size_t> chunks;
    std::vector<size_t> accepted;
  } cases[] = {
      {"a chunk ending one byte before the range end, then the last byte",
       0,
       99,
       {99, 1, 1},
       {99, 1, 0}},
      {"a chunk running past the range is cut", 90, 99, {16}, {10}},
      {"chunks that fill the range exactly", 50, 99, {30, 20, 1}, {30, 20, 0}},
      {"a range of one byte", 7, 7, {3, 3}, {1, 0}},
      {"a complete range takes nothing", 100, 99, {5}, {0}},
  };
  test::TempDir dir;
  const std::string data = PatternBytes(256);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "part";
    test::WriteFile(path, "kept");  // bytes already on disk stay in front
    Node node;
    node.file.reset(std::fopen(path.c_str(), "ab+"));
    ASSERT_TRUE(node.file);
    node.nextOffset = c.next;
    node.lastOffset = c.last;
    node.received = 4;
    std::string expected = "kept";
    size_t offered = 0;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      std::string chunk = data.substr(offered, c.chunks[i]);
      EXPECT_EQ(CMTCurlDownloader::WritePart(chunk.data(), 1, chunk.size(), &node), c.accepted[i])
          << "chunk " << i;
      expected += chunk.substr(0, c.accepted[i]);
      offered += c.chunks[i];
    }
    const curl_off_t written = static_cast<curl_off_t>(expected.size()) - 4;
    EXPECT_EQ(node.nextOffset, c.next + written);
    EXPECT_EQ(node.received, 4 + written);
    EXPECT_LE(node.nextOffset, std::max(c.next, c.last + 1));
    node.file.reset();
    EXPECT_EQ(test::ReadFile(path), expected);
  }
}

// ---- Whole runs against nginx -----------------------------------------------------------

// Range 0 asks open-ended and its answer tells the address, the size and the cut: under
// 20 MiB that one request is the download, from 20 MiB on range 0 stops at half and range 1
// asks for the rest. No request goes out only to learn the size, and range 0 follows the
// redirect on the connection it came on.
TEST_F(MtCurlDownloaderTest, CutsThePackageIntoAtMostTwoRanges) {
  struct Case {
    size_t size;
    std::vector<std::string> ranges;
  } cases[] = {
      {4096, {"bytes=0-"}},
      {15728640, {"bytes=0-"}},
      {31457281, {"bytes=0-", "bytes=15728640-31457280"}},  // the last takes the odd byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string content = PatternBytes(c.size);
    test::TempDir scratch;
    test::WriteFile(scratch / "content", content);
    const std::string md5 = Utils::GetFileMd5(scratch / "content");
    const std::string package = "/pkg/" + md5 + "/setup.exe";
    // The checksum travels in the address after the redirect.
    test::NginxServer server({.locations = "location = /short { return 302 " + package + "; }"});
    server.AddFile(package, content);
    recorder_ = std::make_shared<Recorder>();

    Start(server.Url("/short"));
    const auto reports = recorder_->WaitForEnd();

    EXPECT_EQ(Codes(reports), (std::vector<int>{DL_CODE_START, DL_CODE_SUCCESS}));
    ASSERT_NE(Find(reports, DL_CODE_SUCCESS), nullptr);
    EXPECT_EQ(Find(reports, DL_CODE_SUCCESS)->text, L"LibCurl");
    ExpectProgressInOrder(reports);
    EXPECT_EQ(std::filesystem::file_size(savePath_), c.size);
    EXPECT_EQ(Utils::GetFileMd5(savePath_), md5);
    ExpectNoPartFiles();
    EXPECT_EQ(downloader_->Progress().received, static_cast<int64_t>(c.size));
    EXPECT_EQ(downloader_->Progress().total, static_cast<int64_t>(c.size));
    const auto log = server.WaitForAccessLog(1 + c.ranges.size());
    ASSERT_EQ(log.size(), 1 + c.ranges.size());
    EXPECT_EQ(log[0].uri, "/short");
    EXPECT_EQ(log[0].status, 302);
    std::vector<std::string> seen;
    for (const auto& entry : log) {
      EXPECT_EQ(entry.method, "GET");
      if (entry.uri != package)
        continue;
      EXPECT_EQ(entry.status, 206);
      seen.push_back(entry.range);
      if (entry.range == "bytes=0-") {
        EXPECT_EQ(entry.connection, log[0].connection) << "range 0 after the redirect";
        EXPECT_EQ(entry.connectionRequest, 2);
      } else {
        EXPECT_FALSE(entry.ifRange.empty()) << "range 1 names the entity range 0 saw";
      }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, c.ranges);
    downloader_.reset();
  }
}

TEST_F(MtCurlDownloaderTest, ChecksumOfTheWrongLengthOnlyGivesANotice) {
  const std::string content = PatternBytes(4096);
  test::NginxServer server;
  for (size_t length : {31, 33}) {
    SCOPED_TRACE(length);
    const std::string path = "/pkg/" + std::string(length, 'a') + "/setup.exe";
    server.AddFile(path, content);
    recorder_ = std::make_shared<Recorder>();

    Start(server.Url(path));
    const auto reports = recorder_->WaitForEnd();

    EXPECT_EQ(Codes(reports), (std::vector<int>{DL_CODE_START, DL_CODE_NOTICE, DL_CODE_SUCCESS}));
    ASSERT_NE(Find(reports, DL_CODE_NOTICE), nullptr);
    EXPECT_EQ(Find(reports, DL_CODE_NOTICE)->text, kNoUrlMd5);
    EXPECT_EQ(Find(reports, DL_CODE_NOTICE)->value, 0.0);
    EXPECT_EQ(test::ReadFile(savePath_), content);
    downloader_.reset();
  }
}

// An upper-case checksum never matches: a mismatch, the one retry (started from inside the
// report), a second mismatch and the end.
TEST_F(MtCurlDownloaderTest, ChecksumMismatchRetriesOnceThenFails) {
  const std::string content = PatternBytes(4096);
  test::TempDir scratch;
  test::WriteFile(scratch / "content", content);
  std::string md5 = Utils::GetFileMd5(scratch / "content");
  std::transform(md5.begin(), md5.end(), md5.begin(), [](char c) {
    return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  ASSERT_NE(md5, Utils::GetFileMd5(scratch / "content"));
  test::NginxServer server;
  const std::string path = "/pkg/" + md5 + "/setup.exe";
  server.AddFile(path, content);

  Start(server.Url(path));
  const auto reports = recorder_->WaitForEnd();

  EXPECT_EQ(Codes(reports), (std::vector<int>{DL_CODE_START, DL_CODE_NOTICE, DL_CODE_RETRY,
                                              DL_CODE_START, DL_CODE_NOTICE, DL_CODE_FAIL}));
  for (int code : {DL_CODE_NOTICE, DL_CODE_RETRY, DL_CODE_FAIL}) {
    ASSERT_NE(Find(reports, code), nullptr);
    EXPECT_EQ(Find(reports, code)->value, 0.0);
  }
  EXPECT_EQ(Find(reports, DL_CODE_NOTICE, 1)->text, kWrongFileMd5);
  EXPECT_EQ(Find(reports, DL_CODE_RETRY)->text, L"LibCurl");
  EXPECT_EQ(Find(reports, DL_CODE_FAIL)->text, L"LibCurl");
  EXPECT_FALSE(std::filesystem::exists(savePath_));
  ExpectNoPartFiles();
  // The size is learnt once per object; the retry fetched everything again, without If-Range:
  // the parts and their record went with the mismatch.
  server.WaitForAccessLog(2);
  std::vector<std::string> ranges;
  for (const auto& entry : server.AccessLog()) {
    EXPECT_EQ(entry.method, "GET");
    EXPECT_EQ(entry.ifRange, "");
    ranges.push_back(entry.range);
  }
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-", "bytes=0-4095"}));
  EXPECT_FALSE(std::filesystem::exists(savePath_ + ".resume"));
}

// A package of two ranges named by its SHA-256: range 0 is hashed as it arrives, range 1
// after it, and the verdict is the one of an MD5. Upper case never matches.
TEST_F(MtCurlDownloaderTest, Sha256SegmentChecksBothRanges) {
  constexpr size_t kSize = 20971520 + 77;  // two ranges
  const std::string content = PatternBytes(kSize);
  test::TempDir scratch;
  test::WriteFile(scratch / "content", content);
  test::WriteFile(scratch / "other", PatternBytes(4096));
  const std::string sha256 = Utils::GetFileDigest(Utils::DigestKind::kSha256, scratch / "content");
  std::string upper = sha256;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return static_cast<char>(std::toupper(c)); });
  const std::wstring mismatch = L"mtcurl文件sha256校验失败";
  struct Case {
    const char* name;
    std::string segment;
    std::vector<int> codes;
  } cases[] = {
      {"the package's digest", sha256, {DL_CODE_START, DL_CODE_SUCCESS}},
      {"another file's digest",
       Utils::GetFileDigest(Utils::DigestKind::kSha256, scratch / "other"),
       {DL_CODE_START, DL_CODE_NOTICE, DL_CODE_RETRY, DL_CODE_START, DL_CODE_NOTICE, DL_CODE_FAIL}},
      {"upper case",
       upper,
       {DL_CODE_START, DL_CODE_NOTICE, DL_CODE_RETRY, DL_CODE_START, DL_CODE_NOTICE, DL_CODE_FAIL}},
  };
  ASSERT_EQ(sha256.size(), 64u);
  test::NginxServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/pkg/" + c.segment + "/setup.exe";
    server.AddFile(path, content);
    recorder_ = std::make_shared<Recorder>();

    Start(server.Url(path));
    const auto reports = recorder_->WaitForEnd();
    downloader_.reset();

    EXPECT_EQ(Codes(reports), c.codes);
    for (const auto& report : reports) {
      if (report.code == DL_CODE_NOTICE) {
        EXPECT_EQ(report.text, mismatch);
      }
    }
    if (c.codes.back() == DL_CODE_SUCCESS)
      EXPECT_EQ(test::ReadFile(savePath_), content);
    else
      EXPECT_FALSE(std::filesystem::exists(savePath_));
    ExpectNoPartFiles();
    EXPECT_FALSE(std::filesystem::exists(savePath_ + ".resume"));
  }
}

// The first answer tells the size and then breaks off before a byte (a partial file costs 1
// of the 12), every later attempt is refused (anything but a partial file costs 2): eight
// attempts in run 1, seven in the retry, then the end.
TEST_F(MtCurlDownloaderTest, RangeFailingEveryAttemptRetriesOnceThenFails) {
  using Behaviour = test::FaultServer::Behaviour;
  test::FaultServer server(PatternBytes(4096));
  std::vector<Behaviour> script{Behaviour::Drop(0)};
  script.insert(script.end(), 20, Behaviour::Status(403));
  server.Script("GET", script);

  Start(server.Url("/denied/setup.exe"));
  const auto reports = recorder_->WaitForEnd();

  EXPECT_EQ(Codes(reports),
            (std::vector<int>{DL_CODE_START, DL_CODE_RETRY, DL_CODE_START, DL_CODE_FAIL}));
  ASSERT_NE(Find(reports, DL_CODE_FAIL), nullptr);
  EXPECT_EQ(Find(reports, DL_CODE_RETRY)->value, CURLE_HTTP_RETURNED_ERROR);
  EXPECT_EQ(Find(reports, DL_CODE_FAIL)->value, CURLE_HTTP_RETURNED_ERROR);
  EXPECT_EQ(Find(reports, DL_CODE_FAIL)->text, L"LibCurl");
  EXPECT_TRUE(server.Requests("HEAD").empty());
  std::vector<std::string> expected{"bytes=0-"};
  expected.insert(expected.end(), 14, "bytes=0-4095");
  EXPECT_EQ(Ranges(server.Requests("GET")), expected);
  EXPECT_FALSE(std::filesystem::exists(savePath_));
  ExpectNoPartFiles();
}

// The first request gets no usable answer: DL_CODE_FAIL with 0.0 right after DL_CODE_START,
// no further attempt. The test starts again once from inside that report.
TEST_F(MtCurlDownloaderTest, ProbeFailureEndsTheRunAtOnce) {
  test::NginxServer plain;
  test::NginxServer untrusted({.tls = true});
  untrusted.AddFile("/setup.exe", PatternBytes(4096));
  const std::vector<int> plainRuns{DL_CODE_START, DL_CODE_FAIL, DL_CODE_START, DL_CODE_FAIL};
  // A refused certificate is told for what it is before each failure.
  const std::vector<int> refusedRuns{DL_CODE_START, DL_CODE_TRUST_FAILURE, DL_CODE_FAIL,
                                     DL_CODE_START, DL_CODE_TRUST_FAILURE, DL_CODE_FAIL};
  struct Case {
    const char* name;
    std::string url;
    bool curlReady;
    std::vector<int> codes;
  } cases[] = {
      {"404 on the probe", plain.Url("/missing/setup.exe"), true, plainRuns},
      {"a certificate nobody trusts", untrusted.Url("/setup.exe"), true, refusedRuns},
      {"libcurl not initialised", plain.Url("/missing/setup.exe"), false, plainRuns},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options_.httpLibraryReady = c.curlReady;
    recorder_ = std::make_shared<Recorder>();
    restartOnFail_ = true;
    restarted_ = 0;

    Start(c.url);
    // The restarted run ends with the second DL_CODE_FAIL.
    const auto reports = recorder_->WaitUntil([&c](const std::vector<Report>& reports) {
      return Codes(reports).size() >= c.codes.size();
    });
    downloader_.reset();

    EXPECT_EQ(Codes(reports), c.codes);
    for (const auto& report : reports) {
      if (report.code == DL_CODE_FAIL) {
        EXPECT_EQ(report.value, 0.0);
        EXPECT_EQ(report.text, L"LibCurl");
      }
      if (report.code == DL_CODE_TRUST_FAILURE) {
        EXPECT_EQ(report.value, DL_TRUST_UNTRUSTED);
        EXPECT_EQ(report.text, L"127.0.0.1");
      }
    }
    ExpectNoPartFiles();
  }
  // Only the 404s of the first requests; nothing was asked for again.
  const auto asked = Entries(plain, "GET");
  EXPECT_EQ(asked.size(), 2u);
  for (const auto& entry : asked)
    EXPECT_EQ(entry.status, 404);
  EXPECT_TRUE(Entries(untrusted, "GET").empty());
}

// ---- Resumption, against the scripted server -------------------------------------------

// Run 1: range 1 arrives whole, range 0 breaks off after `kept` bytes and is then refused
// (one partial file costs 1, seven refusals 2 each: eight attempts). The retry keeps both
// parts: range 1 is complete and not asked for again, range 0 asks only for what it lacks,
// and the join still takes part 1.
TEST_F(MtCurlDownloaderTest, RetryResumesKeptPartsAndJoinsACompleteSecondPart) {
  using Behaviour = test::FaultServer::Behaviour;
  constexpr size_t kSize = 20971520;  // the smallest package with two ranges
  constexpr int64_t kKept = 1048576 + 123;
  const std::string content = PatternBytes(kSize);
  test::TempDir scratch;
  test::WriteFile(scratch / "content", content);
  const std::string md5 = Utils::GetFileMd5(scratch / "content");
  test::FaultServer server(content);
  std::vector<Behaviour> script{Behaviour::Drop(kKept), Behaviour::Serve()};
  script.insert(script.end(), 7, Behaviour::Status(503));
  server.Script("GET", script);
  size_t requestsOfRun1 = 0;
  onReport_ = [&](int code) {
    if (code == DL_CODE_RETRY)
      requestsOfRun1 = server.Requests("GET").size();
  };

  Start(server.Url("/pkg/" + md5 + "/setup.exe"));
  const auto reports = recorder_->WaitForEnd();

  EXPECT_EQ(Codes(reports),
            (std::vector<int>{DL_CODE_START, DL_CODE_RETRY, DL_CODE_START, DL_CODE_SUCCESS}));
  ASSERT_NE(Find(reports, DL_CODE_RETRY), nullptr);
  EXPECT_EQ(Find(reports, DL_CODE_RETRY)->value, CURLE_HTTP_RETURNED_ERROR);
  ExpectProgressInOrder(reports);
  EXPECT_EQ(Utils::GetFileMd5(savePath_), md5);
  ExpectNoPartFiles();
  // The size is learnt once per object, from range 0's first answer.
  EXPECT_TRUE(server.Requests("HEAD").empty());
  const std::string rest = "bytes=" + std::to_string(kKept) + "-10485759";
  std::vector<std::string> expected{"bytes=0-", "bytes=10485760-20971519"};
  expected.insert(expected.end(), 7, rest);  // run 1's refused attempts
  expected.push_back(rest);                  // run 2: range 0 only
  EXPECT_EQ(Ranges(server.Requests("GET")), expected);
  EXPECT_EQ(requestsOfRun1, 9u);
}

// A package that cannot be put at the save path (a folder with content sits there) is not a
// success: the run fails like a range whose part file is unusable (-2), and the folder stays.
TEST_F(MtCurlDownloaderTest, PackageThatCannotBePlacedIsAFailure) {
  test::NginxServer server;
  server.AddFile("/setup.exe", PatternBytes(4096));
  std::filesystem::create_directory(savePath_);
  test::WriteFile(savePath_ + "/keep", "keep");

  Start(server.Url("/setup.exe"));
  const auto reports = recorder_->WaitForEnd();

  EXPECT_EQ(Codes(reports),
            (std::vector<int>{DL_CODE_START, DL_CODE_RETRY, DL_CODE_START, DL_CODE_FAIL}));
  ASSERT_NE(Find(reports, DL_CODE_FAIL), nullptr);
  EXPECT_EQ(Find(reports, DL_CODE_RETRY)->value, -2.0);
  EXPECT_EQ(Find(reports, DL_CODE_FAIL)->value, -2.0);
  EXPECT_EQ(test::ReadFile(savePath_ + "/keep"), "keep");
  ExpectNoPartFiles();
}

// ---- Servers that do not answer ranges as asked ------------------------------------------

// A range is taken only as a 206 with the Content-Range asked for. A first answer that is the
// whole file (200) simply goes on as the one stream; any other answer that is not the range
// asked for makes that run fetch the whole file over one connection (no Range), checked as
// usual.
TEST_F(MtCurlDownloaderTest, RangeAnswersThatAreNotTheRangeFallBackToOneStream) {
  using Behaviour = test::FaultServer::Behaviour;
  constexpr size_t kSize = 20971520;  // two ranges
  const std::string content = PatternBytes(kSize);
  test::TempDir scratch;
  test::WriteFile(scratch / "content", content);
  const std::string md5 = Utils::GetFileMd5(scratch / "content");
  struct Case {
    const char* name;
    std::vector<Behaviour> script;
    std::vector<std::string> ranges;
  } cases[] = {
      {"200 with the whole file at once", {Behaviour::IgnoreRange()}, {"bytes=0-"}},
      {"200 with the whole file for range 1",
       {Behaviour::Serve(), Behaviour::IgnoreRange()},
       {"bytes=0-", "bytes=10485760-20971519", ""}},
      {"206 with another range", {Behaviour::OtherRange(1000)}, {"bytes=0-", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FaultServer server(content);
    server.Script("GET", c.script);
    recorder_ = std::make_shared<Recorder>();

    Start(server.Url("/pkg/" + md5 + "/setup.exe"));
    const auto reports = recorder_->WaitForEnd();
    downloader_.reset();

    EXPECT_EQ(Codes(reports), (std::vector<int>{DL_CODE_START, DL_CODE_SUCCESS}));
    ExpectProgressInOrder(reports);
    EXPECT_EQ(Utils::GetFileMd5(savePath_), md5);
    ExpectNoPartFiles();
    EXPECT_EQ(Ranges(server.Requests("GET")), c.ranges);
    EXPECT_TRUE(server.Requests("HEAD").empty());
  }
}

// The second range's answer announces more than it sends: every byte of the range is in,
// yet libcurl reports a partial file. The range counts as complete and is never asked for
// again (an inverted "first-last" range would be the next request otherwise).
TEST_F(MtCurlDownloaderTest, CompleteRangeIsNeverAskedForAgain) {
  using Behaviour = test::FaultServer::Behaviour;
  constexpr size_t kSize = 20971520;
  const std::string content = PatternBytes(kSize);
  test::TempDir scratch;
  test::WriteFile(scratch / "content", content);
  const std::string md5 = Utils::GetFileMd5(scratch / "content");
  test::FaultServer server(content);
  server.Script("GET", {Behaviour::Serve(), Behaviour::WrongLength(kSize / 2 + 100)});

  Start(server.Url("/pkg/" + md5 + "/setup.exe"));
  const auto reports = recorder_->WaitForEnd();

  EXPECT_EQ(Codes(reports), (std::vector<int>{DL_CODE_START, DL_CODE_SUCCESS}));
  EXPECT_EQ(Utils::GetFileMd5(savePath_), md5);
  auto ranges = Ranges(server.Requests("GET"));
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-", "bytes=10485760-20971519"}));
}

// ---- Failure and planted parts -----------------------------------------------------------

// Run 1 keeps 1 MiB, reports progress and is then refused; so is the retry, which resumes
// that part. The final failure leaves nothing behind.
TEST_F(MtCurlDownloaderTest, FinalFailureLeavesNoPartBehind) {
  using Behaviour = test::FaultServer::Behaviour;
  test::FaultServer server(PatternBytes(4 * 1048576));
  std::vector<Behaviour> script{Behaviour::Drop(1048576)};
  script.insert(script.end(), 40, Behaviour::Status(503));
  server.Script("GET", script);
  bool partsKeptForTheRetry = false;
  onReport_ = [&](int code) {
    if (code == DL_CODE_RETRY)
      partsKeptForTheRetry = std::filesystem::exists(PartPath(0));
  };

  Start(server.Url("/setup.exe"));
  const auto reports = recorder_->WaitForEnd();

  EXPECT_EQ(Codes(reports),
            (std::vector<int>{DL_CODE_START, DL_CODE_RETRY, DL_CODE_START, DL_CODE_FAIL}));
  ASSERT_NE(Find(reports, DL_CODE_FAIL), nullptr);
  EXPECT_EQ(Find(reports, DL_CODE_FAIL)->value, CURLE_HTTP_RETURNED_ERROR);
  EXPECT_TRUE(partsKeptForTheRetry) << "run 1 made progress, so its part was kept";
  EXPECT_EQ(Ranges(server.Requests("GET")).back(), "bytes=1048576-4194303");
  EXPECT_FALSE(std::filesystem::exists(savePath_));
  ExpectNoPartFiles();
}

// Between the runs a part kept for resumption is replaced by a link to a file elsewhere, or
// handed to another account. The retry neither writes through the link nor resumes from a
// part that is not its own: it starts the range afresh.
TEST_F(MtCurlDownloaderTest, PlantedPartIsNeverUsed) {
  using Behaviour = test::FaultServer::Behaviour;
  const std::string content = PatternBytes(4 * 1048576);
  test::TempDir scratch;
  test::WriteFile(scratch / "content", content);
  const std::string md5 = Utils::GetFileMd5(scratch / "content");
  const std::string victim = scratch / "victim";
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void(const std::string& part)> plant;
  } cases[] = {
      {"link to a file elsewhere", false,
       [&](const std::string& part) {
         std::filesystem::remove(part);
         std::filesystem::create_symlink(victim, part);
       }},
      {"part of another account", true,
       [](const std::string& part) { ASSERT_EQ(chown(part.c_str(), 65534, 65534), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0)
      continue;
    test::WriteFile(victim, "someone else's file");
    test::FaultServer server(content);
    std::vector<Behaviour> script{Behaviour::Drop(1048576)};
    script.insert(script.end(), 7, Behaviour::Status(503));
    server.Script("GET", script);
    recorder_ = std::make_shared<Recorder>();
    bool planted = false;
    onReport_ = [&](int code) {
      if (code == DL_CODE_RETRY && std::filesystem::exists(PartPath(0))) {
        c.plant(PartPath(0));
        planted = true;
      }
    };

    Start(server.Url("/pkg/" + md5 + "/setup.exe"));
    const auto reports = recorder_->WaitForEnd();
    downloader_.reset();

    ASSERT_TRUE(planted);
    EXPECT_EQ(Codes(reports),
              (std::vector<int>{DL_CODE_START, DL_CODE_RETRY, DL_CODE_START, DL_CODE_SUCCESS}));
    EXPECT_TRUE(test::ReadFile(victim) == "someone else's file") << "the victim was written";
    EXPECT_EQ(Utils::GetFileMd5(savePath_), md5);
    EXPECT_EQ(Ranges(server.Requests("GET")).back(), "bytes=0-4194303");
    ExpectNoPartFiles();
  }
}

// ---- Destruction -----------------------------------------------------------------------

// A package of more than 4 GiB (sparse on the server), fetched slowly over two ranges whose
// offsets do not fit 32 bits. The downloader is destroyed while both transfers run: no
// report afterwards, and both transfers are abandoned rather than carried on by threads that
// outlive the object.
TEST_F(MtCurlDownloaderTest, DestroyMidTransferStopsBothRangesWithoutReports) {
  constexpr uintmax_t kSize = 5368709121;  // 5 GiB + 1
  test::NginxServer server({.locations = "location /slow/ { limit_rate 256k; }"});
  const std::string file = server.AddFile("/slow/setup.exe", "");
  std::filesystem::resize_file(file, kSize);

  Start(server.Url("/slow/setup.exe"));
  downloader_->start();  // a run is going: ignored
  auto partHasData = [this](int index) {
    std::error_code error;
    return std::filesystem::file_size(PartPath(index), error) > 0 && !error;
  };
  for (int i = 0; i < 6000 && !(partHasData(0) && partHasData(1)); ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(partHasData(0) && partHasData(1));
  // Both ranges count, offsets past 4 GiB included.
  const auto onDisk =
      std::filesystem::file_size(PartPath(0)) + std::filesystem::file_size(PartPath(1));
  const DownloadProgress progress = downloader_->Progress();
  EXPECT_EQ(progress.total, static_cast<int64_t>(kSize));
  EXPECT_GE(progress.received, static_cast<int64_t>(onDisk));
  EXPECT_LT(progress.received, progress.total);
  downloader_.reset();
  const size_t reportsAtDestruction = recorder_->Reports().size();

  // nginx logs a request once the client has gone; finished transfers would take hours.
  std::vector<test::NginxServer::LogEntry> gets;
  for (int i = 0; i < 6000 && gets.size() < 2; ++i) {
    std::this_thread::sleep_for(10ms);
    gets = Entries(server, "GET");
  }
  ASSERT_EQ(gets.size(), 2u);
  std::vector<std::string> ranges;
  for (const auto& entry : gets) {
    EXPECT_LT(entry.bodyBytes, 1 << 30);
    ranges.push_back(entry.range);
  }
  std::sort(ranges.begin(), ranges.end());
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-", "bytes=2684354560-5368709120"}));
  EXPECT_TRUE(Entries(server, "HEAD").empty());
  const auto reports = recorder_->Reports();
  EXPECT_EQ(reports.size(), reportsAtDestruction);
  EXPECT_EQ(Codes(reports), std::vector<int>{DL_CODE_START});
  EXPECT_FALSE(std::filesystem::exists(savePath_));
}

// Destroyed in the middle of two ranges of a package named by its digest: the parts and
// their record stay, and the next downloader for the same path (made at once, while the
// threads of the first may still be closing their parts) asks only for what they lack.
TEST_F(MtCurlDownloaderTest, DestroyedRunIsResumedByTheNextDownloader) {
  constexpr int64_t kSize = 25165824;
  constexpr int64_t kHalf = kSize / 2;
  const std::string content = PatternBytes(kSize);
  test::TempDir scratch;
  test::WriteFile(scratch / "content", content);
  const std::string md5 = Utils::GetFileMd5(scratch / "content");
  test::NginxServer server({.locations = "location /slow/ { limit_rate 4m; }"});
  const std::string path = "/slow/" + md5 + "/setup.exe";
  server.AddFile(path, content);

  Start(server.Url(path));
  auto sizeOf = [this](int index) {
    std::error_code error;
    const auto size = std::filesystem::file_size(PartPath(index), error);
    return error ? 0 : static_cast<int64_t>(size);
  };
  for (int i = 0; i < 6000 && !(sizeOf(0) > 1048576 && sizeOf(1) > 1048576); ++i)
    std::this_thread::sleep_for(10ms);
  downloader_.reset();
  ASSERT_TRUE(std::filesystem::exists(savePath_ + ".resume"));
  // What the parts hold now they hold at least when the next downloader measures them.
  const int64_t kept[2] = {sizeOf(0), sizeOf(1)};
  recorder_ = std::make_shared<Recorder>();

  Start(server.Url(path));
  const auto reports = recorder_->WaitForEnd();

  // No notice: every kept byte sat where it belongs.
  EXPECT_EQ(Codes(reports), (std::vector<int>{DL_CODE_START, DL_CODE_SUCCESS}));
  EXPECT_TRUE(test::ReadFile(savePath_) == content);
  ExpectNoPartFiles();
  EXPECT_FALSE(std::filesystem::exists(savePath_ + ".resume"));
  const auto log = server.WaitForAccessLog(4);
  ASSERT_EQ(log.size(), 4u);
  // The first run's two answers cannot be bounded: what nginx had written into the sockets
  // of the destroyed run when it ended is counted as sent but never reached its parts. The
  // second run asks for no byte its parts already held, and is sent just that.
  for (const auto& entry : {log[2], log[3]}) {
    SCOPED_TRACE(entry.range);
    EXPECT_EQ(entry.status, 206);
    EXPECT_EQ(entry.ifRange, log[2].ifRange);
    EXPECT_FALSE(entry.ifRange.empty());
    const auto range = ResponseCheck::ParseContentRange("bytes " + entry.range.substr(6) + "/*");
    ASSERT_TRUE(range);
    const bool first = range->first < kHalf;
    EXPECT_GT(range->first, first ? 0 : kHalf) << "resumed, not from the range's first byte";
    EXPECT_GE(range->first - (first ? 0 : kHalf), kept[first ? 0 : 1])
        << "asked again for bytes its part held";
    EXPECT_EQ(range->last, first ? kHalf - 1 : kSize - 1);
    EXPECT_EQ(entry.bodyBytes, range->last - range->first + 1);
  }
}

}  // namespace
