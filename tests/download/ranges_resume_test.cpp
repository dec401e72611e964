// The two-range downloader across processes: a run killed in the middle keeps its parts and
// their record, and the next process resumes them only for the same entity.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "download/checksum.h"
#include "tests/servers/nginx_server.h"
#include "tests/support/lib/served_package.h"
#include "tests/test_util.h"

namespace {

using namespace std::chrono_literals;
using LogEntry = test::NginxServer::LogEntry;

constexpr int64_t kSize = 25165824;  // 24 MiB: two ranges of 12 MiB
constexpr int64_t kHalf = kSize / 2;
// Half of each range: past the burst nginx allows a transfer at its start, so what the kill
// loses is only what was on its way.
constexpr int64_t kKillAfter = kHalf / 2;

int64_t SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

// Overwrites the first bytes of a file in place (its size stays).
void Scribble(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  const std::string zeros(4096, '\0');
  file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class RangesAcrossRuns : public testing::Test {
 protected:
  // Starts quorvane-fetch on `url` and kills it once both parts hold kKillAfter bytes and the
  // record is stored. The access log then holds the killed run's two requests.
  void StartAndKill(const std::string& url, size_t logBefore) {
    test::BackgroundProgram first({fetch_, "-downloadtype=3", url, save_});
    for (int i = 0; i < 6000 && !(SizeOf(save_ + "_0") >= kKillAfter &&
                                  SizeOf(save_ + "_1") >= kKillAfter && SizeOf(record_) > 0);
         ++i)
      std::this_thread::sleep_for(10ms);
    first.Signal(SIGKILL);
    const auto result = first.Finish();
    ASSERT_EQ(result.signal, SIGKILL) << result.out;
    ASSERT_GE(SizeOf(save_ + "_0"), kKillAfter);
    ASSERT_GE(SizeOf(save_ + "_1"), kKillAfter);
    ASSERT_GT(SizeOf(record_), 0) << "the record stays with the parts";
    ASSERT_EQ(server_.WaitForAccessLog(logBefore + 2).size(), logBefore + 2);
  }

  test::TempDir dir_;
  const std::string save_ = dir_ / "__Package_Quorvane.exe";
  const std::string record_ = save_ + ".resume";
  const std::string fetch_ = test::BinPath("quorvane-fetch");
  // Slow enough that the kill lands in the middle of both ranges.
  test::NginxServer server_{{.locations = "location /slow/ { limit_rate 4m; }"}};
};

TEST_F(RangesAcrossRuns, KilledRunIsResumedOnlyForTheSameEntity) {
  const std::string content = test::PatternContent(kSize, 7);
  test::WriteFile(dir_ / "content", content);
  const std::string md5 = Utils::GetFileMd5(dir_ / "content");
  const std::string sha256 = Utils::GetFileDigest(Utils::DigestKind::kSha256, dir_ / "content");
  enum class Then { kResumed, kAfresh, kCheckedAfresh };
  struct Case {
    const char* name;
    std::string segment;
    // What happens between the runs, to the served file and to the kept parts.
    std::function<void(const std::string& served, const std::string& save)> between;
    Then then;
  } cases[] = {
      {"nothing: both ranges resume", md5, [](const std::string&, const std::string&) {},
       Then::kResumed},
      {"the file was replaced: from zero, the kept parts unused", sha256,
       [](const std::string& served, const std::string& save) {
         std::filesystem::last_write_time(
             served, std::filesystem::last_write_time(served) + std::chrono::hours(1));
         Scribble(save + "_0");
       },
       Then::kAfresh},
      {"a kept part holds wrong bytes: the digest fails, then afresh once", sha256,
       [](const std::string&, const std::string& save) { Scribble(save + "_0"); },
       Then::kCheckedAfresh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/slow/" + c.segment + "/setup.exe";
    const std::string served = server_.AddFile(path, content);
    const size_t logBefore = server_.AccessLog().size();
    ASSERT_NO_FATAL_FAILURE(StartAndKill(server_.Url(path), logBefore));
    const size_t killedRun = server_.AccessLog().size();
    ASSERT_EQ(killedRun, logBefore + 2);
    c.between(served, save_);

    const auto second = test::RunProgram({fetch_, "-downloadtype=3", server_.Url(path), save_});

    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_TRUE(test::ReadFile(save_) == content);
    for (const char* leftover : {"_0", "_1", ".resume"})
      EXPECT_FALSE(std::filesystem::exists(save_ + leftover)) << leftover;
    EXPECT_EQ(Contains(second.out, "1006 0 mtcurl文件sha256校验失败"),
              c.then == Then::kCheckedAfresh)
        << second.out;
    const auto log = server_.AccessLog();
    // In the order the requests ended.
    const std::vector<LogEntry> later(log.begin() + static_cast<long>(killedRun), log.end());
    // Those that named the kept entity (refused with the whole file when it changed), and the
    // others.
    std::vector<LogEntry> named;
    std::vector<std::string> plain;
    for (const LogEntry& entry : later) {
      if (!entry.ifRange.empty() && (entry.status == 200) == (c.then == Then::kAfresh))
        named.push_back(entry);
      else
        plain.push_back(entry.range);
    }
    int64_t sent = 0;
    std::string sentBy;  // for the message
    for (size_t i = logBefore; i < log.size(); ++i) {
      sent += log[i].bodyBytes;
      sentBy +=
          log[i].range + " " + log[i].ifRange + ": " + std::to_string(log[i].bodyBytes) + "\n";
    }
    const std::string wholeFirst = "bytes=0-" + std::to_string(kHalf - 1);
    const std::string wholeSecond =
        "bytes=" + std::to_string(kHalf) + "-" + std::to_string(kSize - 1);
    ASSERT_GE(named.size(), 1u);
    // The second process asks from where the parts end, with If-Range.
    for (const LogEntry& entry : named) {
      EXPECT_NE(entry.range, wholeFirst);
      EXPECT_NE(entry.range, wholeSecond);
      EXPECT_EQ(entry.status, c.then == Then::kAfresh ? 200 : 206);
    }
    std::sort(plain.begin(), plain.end());
    switch (c.then) {
      case Then::kResumed:
        EXPECT_EQ(later.size(), 2u);
        EXPECT_EQ(named.size(), 2u);
        EXPECT_LE(static_cast<double>(sent) / static_cast<double>(kSize), 1.02) << sentBy;
        break;
      case Then::kAfresh:
        // Started from zero within the same run: the first request asks open-ended again.
        ASSERT_EQ(plain.size(), 2u);
        EXPECT_EQ(plain, (std::vector<std::string>{"bytes=0-", wholeSecond}));
        break;
      case Then::kCheckedAfresh:
        // The retry fetches both ranges again from their first bytes.
        EXPECT_EQ(named.size(), 2u);
        EXPECT_EQ(plain, (std::vector<std::string>{wholeFirst, wholeSecond}));
        break;
    }
    std::filesystem::remove(save_);
  }
}

}  // namespace
