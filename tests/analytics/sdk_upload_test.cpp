// Uploads against the test collector: batching, failures that keep every record, the
// capacity, the staging file across processes, and certificate checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "analytics/core/record_queue.h"
#include "analytics/core/sdk.h"
#include "tests/servers/collector.h"
#include "tests/servers/nginx_server.h"
#include "tests/test_util.h"

namespace {

using analytics_core::PropertiesNode;
using analytics_core::RecordQueue;
using analytics_core::Sdk;
using test::Collector;

// Queues "Numbered" records with `key` set to first, first+1, …, first+count-1; a failed ASSERT
// returns only from this helper.
void TrackNumbered(int first, int count, const std::string& key = "n") {
  for (int n = first; n < first + count; ++n) {
    PropertiesNode properties;
    properties.SetNumber(key, n);
    ASSERT_TRUE(Sdk::Track("Numbered", properties));
  }
}

// The numbers first…first+count-1, in the order TrackNumbered queues them.
std::vector<int> Range(int first, int count) {
  std::vector<int> numbers;
  for (int n = first; n < first + count; ++n)
    numbers.push_back(n);
  return numbers;
}

// Property `key` of each record ("m" records count as 100000 + m, to tell them apart).
std::vector<int> Numbers(const std::vector<Json::Value>& records) {
  std::vector<int> numbers;
  for (const Json::Value& record : records) {
    const Json::Value& properties = record["properties"];
    // The offset keeps the "m" series apart from the "n" series in one list.
    numbers.push_back(properties.isMember("m") ? 100000 + properties["m"].asInt()
                                               : properties["n"].asInt());
  }
  return numbers;
}

std::vector<size_t> BatchSizes(const Collector& collector) {
  std::vector<size_t> sizes;
  for (const auto& batch : collector.Batches())
    sizes.push_back(batch.records.size());
  return sizes;
}

// Splits on '\n' keeping empty lines inside the text, so "a\n\nb" gives "a", "", "b", while a
// final newline adds no line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Tests start the SDK themselves, each with the URL it needs; TearDown still shuts down, which
// does nothing when no instance exists.
class SdkUpload : public testing::Test {
 protected:
  void TearDown() override { Sdk::Shutdown(); }

  // The staging file sits in the data folder given to Init.
  std::string StagingFile() const { return dir_ / Sdk::kStagingFileName; }

  test::TempDir dir_;
  Collector collector_;
};

// At most 30 records go in one request, so 45 records make two: 30 and 15.
TEST_F(SdkUpload, FortyFiveRecordsGoInTwoRequests) {
  ASSERT_TRUE(Sdk::Init(dir_.Path(), collector_.Url(), "device-1", false));
  TrackNumbered(0, 45);
  EXPECT_TRUE(Sdk::Flush());
  EXPECT_TRUE(Sdk::LastUploadSucceeded());

  EXPECT_EQ(BatchSizes(collector_), (std::vector<size_t>{30, 15}));
  EXPECT_EQ(Numbers(collector_.Records()), Range(0, 45));
  for (const auto& batch : collector_.Batches()) {
    EXPECT_EQ(batch.error, "");
    // Every request posts to "/sa" with the SDK's user agent and, by default, no cookie.
    EXPECT_EQ(batch.target, "/sa");
    EXPECT_EQ(batch.userAgent, "KtAnalytics CPP SDK 0.9");
    EXPECT_EQ(batch.cookie, "");
  }
  // Nothing left: a second flush sends nothing.
  EXPECT_TRUE(Sdk::Flush());
  EXPECT_EQ(collector_.Batches().size(), 2u);
}

// One way an upload fails, either by the collector's answer or by no collector at all.
struct FailureCase {
  const char* name;
  Collector::Answer answer;
  bool collectorDown;
};

// Each case uses its own folder and collector, so the staging file of one case cannot feed the
// next.
TEST_F(SdkUpload, FailedUploadLosesNothing) {
  const FailureCase cases[] = {
      {"status 500", Collector::Answer::kServerError, false},
      {"no answer within 3 seconds", Collector::Answer::kHang, false},
      {"collector down", Collector::Answer::kOk, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Collector collector;
    collector.SetAnswer(c.answer);
    const std::string url = c.collectorDown ? Collector::DownUrl() : collector.Url();
    ASSERT_TRUE(Sdk::Init(dir.Path(), url, "device-1", false));
    TrackNumbered(0, 45);

    testing::internal::CaptureStderr();
    // A failed flush returns false and prints a prefixed line and then a detail line.
    EXPECT_FALSE(Sdk::Flush());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Sdk::LastUploadSucceeded());
    EXPECT_EQ(
        err.rfind("[analytics] KtAnalytics SDK send failed\nKtAnalytics SDK send failed: ", 0), 0u)
        << err;
    // A 500 answer gives a fixed detail; the other failures only have to match the prefix.
    if (c.answer == Collector::Answer::kServerError) {
      EXPECT_EQ(err,
                "[analytics] KtAnalytics SDK send failed\n"
                "KtAnalytics SDK send failed: collector refused the batch\n");
    }
    EXPECT_TRUE(collector.Records().empty());

    if (c.collectorDown) {
      // The next run, with the collector back: the records come from the staging file.
      Sdk::Shutdown();
      ASSERT_TRUE(Sdk::Init(dir.Path(), collector.Url(), "device-1", false));
    } else {
      // The same instance retries with the records the failed flush kept.
      collector.SetAnswer(Collector::Answer::kOk);
    }
    EXPECT_TRUE(Sdk::Flush());
    EXPECT_TRUE(Sdk::LastUploadSucceeded());
    // All 45 records arrive, in the order they were queued.
    EXPECT_EQ(Numbers(collector.Records()), Range(0, 45));
    Sdk::Shutdown();
  }
}

// The queue holds 1024 records: 1018 queued during the failed upload leave 1024 − 1018 = 6 places,
// so only the newest 6 of the batch, 24 to 29, return in front and 0 to 23 are lost.
TEST_F(SdkUpload, NewestRecordsOfAFailedBatchReturnInFront) {
  ASSERT_TRUE(Sdk::Init(dir_.Path(), collector_.Url(), "device-1", false));
  TrackNumbered(0, 30);
  // While the batch of 30 is in flight, others fill the queue to 1018 records; the upload
  // then fails, and only 6 of the batch fit back.
  collector_.SetAnswer(Collector::Answer::kServerError);
  // The hook runs when the collector receives the batch, that is while Flush waits for its answer.
  collector_.SetHook([](const Collector::Batch&) { TrackNumbered(0, 1018, "m"); });
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Sdk::Flush());
  testing::internal::GetCapturedStderr();

  collector_.SetHook(nullptr);
  collector_.SetAnswer(Collector::Answer::kOk);
  EXPECT_TRUE(Sdk::Flush());
  std::vector<int> expected = Range(24, 6);
  for (int m = 0; m < 1018; ++m)
    expected.push_back(100000 + m);
  EXPECT_EQ(Numbers(collector_.Records()), expected);
}

// With room for 1024, the 1025th record pushes out record 0, and 1024 = 34 × 30 + 4 gives 35
// requests, the last of 4 records.
TEST_F(SdkUpload, FullQueueDropsTheOldestRecord) {
  ASSERT_TRUE(Sdk::Init(dir_.Path(), collector_.Url(), "device-1", false));
  TrackNumbered(0, 1025);
  EXPECT_TRUE(Sdk::Flush());
  EXPECT_EQ(Numbers(collector_.Records()), Range(1, 1024));
  const auto sizes = BatchSizes(collector_);
  EXPECT_EQ(sizes.size(), 35u);
  EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end() - 1, [](size_t size) { return size == 30; }));
  EXPECT_EQ(sizes.back(), 4u);
}

// The same server is reached over plain HTTP and over TLS with a self-signed certificate, so a
// failure can come only from the certificate check.
TEST_F(SdkUpload, CollectorCertificateIsChecked) {
  const std::string accept = "location = /sa { return 200 'ok'; }";
  test::NginxServer plain({.locations = accept});
  test::NginxServer selfSigned({.locations = accept, .tls = true});

  // The same server over plain HTTP takes the batch, so only the certificate is refused.
  ASSERT_TRUE(Sdk::Init(dir_.Path(), plain.Url("/sa"), "device-1", false));
  TrackNumbered(0, 1);
  EXPECT_TRUE(Sdk::Flush());
  Sdk::Shutdown();

  test::TempDir dir;
  ASSERT_TRUE(Sdk::Init(dir.Path(), selfSigned.Url("/sa"), "device-1", false));
  TrackNumbered(0, 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Sdk::Flush());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("SSL certificate problem"), std::string::npos) << err;
  // The refused connection must not have delivered a POST to the TLS server.
  EXPECT_TRUE(selfSigned.AccessLog().empty() || selfSigned.AccessLog().front().method != "POST");
}

// Two runs of the helper program share one folder: the first, with the collector down, queues
// records 0 to 39 and leaves them staged one per line, and the second adds 40 and 41 and uploads
// all 42 staged records first.
TEST_F(SdkUpload, RecordsLeftAtExitAreUploadedByTheNextRun) {
  const auto first = test::RunProgram(
      {test::BinPath("analytics-queue"), dir_.Path(), Collector::DownUrl(), "0", "40"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, "flush=0\n");
  const auto staged = Lines(test::ReadFile(StagingFile()));
  ASSERT_EQ(staged.size(), 40u);
  for (const std::string& line : staged)
    EXPECT_EQ(line.rfind("{\"_track_id\":", 0), 0u) << line;

  const auto second = test::RunProgram(
      {test::BinPath("analytics-queue"), dir_.Path(), collector_.Url(), "40", "2"});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, "flush=1\n");
  EXPECT_EQ(Numbers(collector_.Records()), Range(0, 42));
  // 42 records make a full batch of 30 and one of 12, after which the staging file is emptied.
  EXPECT_EQ(BatchSizes(collector_), (std::vector<size_t>{30, 12}));
  EXPECT_EQ(test::ReadFile(StagingFile()), "");
}

// Lines that are not records are skipped, and the indented -100 line is not among the records
// sent; the 1020 new records leave room for only 4 staged ones, so the newest, -4 to -1, go in
// front and -6 and -5 are dropped.
TEST_F(SdkUpload, StagedRecordsGoInFrontAsFarAsThereIsRoom) {
  test::WriteFile(StagingFile(),
                  "{\"properties\":{\"n\":-6}}\n"
                  "not a record\n"
                  "{\"properties\":{\"n\":-5}}\n"
                  "\n"
                  "{\"broken\"\n"
                  "{\"properties\":{\"n\":-4}}\n"
                  "{\"properties\":{\"n\":-3}}\n"
                  " {\"properties\":{\"n\":-100}}\n"
                  "{\"properties\":{\"n\":-2}}\n"
                  "{\"properties\":{\"n\":-1}}");
  ASSERT_TRUE(Sdk::Init(dir_.Path(), collector_.Url(), "device-1", false));
  TrackNumbered(0, 1020);
  EXPECT_TRUE(Sdk::Flush());
  // -4 through 1019: the 4 staged records and then the 1020 new ones.
  EXPECT_EQ(Numbers(collector_.Records()), Range(-4, 1024));
  EXPECT_EQ(test::ReadFile(StagingFile()), "");
}

// A line written to the staging file after this instance read it must survive Shutdown, with this
// instance's record added after it.
TEST_F(SdkUpload, ShutdownKeepsWhatAnotherProcessStaged) {
  ASSERT_TRUE(Sdk::Init(dir_.Path(), Collector::DownUrl(), "device-1", false));
  EXPECT_TRUE(Sdk::Flush());  // nothing queued; the (missing) staging file is read here
  test::WriteFile(StagingFile(), "{\"other\":1}");
  TrackNumbered(0, 1);
  Sdk::Shutdown();
  const auto lines = Lines(test::ReadFile(StagingFile()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "{\"other\":1}");
  EXPECT_NE(lines[1].find("\"properties\":{\"$lib\":\"cpp\",\"$lib_version\":\"0.9\",\"n\":0}"),
            std::string::npos)
      << lines[1];
}

// Shutdown creates the nested folder "a/b" with its parents before it writes the staging file.
TEST_F(SdkUpload, ShutdownCreatesAMissingDataFolder) {
  const std::string folder = dir_ / "a/b";
  ASSERT_TRUE(Sdk::Init(folder, Collector::DownUrl(), "device-1", false));
  TrackNumbered(0, 3);
  Sdk::Shutdown();
  EXPECT_EQ(Lines(test::ReadFile(folder + "/" + Sdk::kStagingFileName)).size(), 3u);
}

// Four writers queue 800 records while another thread flushes without pause; 800 is below the 1024
// capacity, so no record may be lost or sent twice.
TEST_F(SdkUpload, RecordsQueuedFromManyThreadsArriveOnce) {
  ASSERT_TRUE(Sdk::Init(dir_.Path(), collector_.Url(), "device-1", false));
  constexpr int kThreads = 4;
  constexpr int kPerThread = 200;
  std::atomic<bool> done{false};
  std::thread flusher([&] {
    while (!done)
      Sdk::Flush();
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([t] { TrackNumbered(t * kPerThread, kPerThread); });
  for (auto& writer : writers)
    writer.join();
  done = true;
  flusher.join();
  // The last flush sends whatever the flushing thread left queued.
  EXPECT_TRUE(Sdk::Flush());
  std::vector<int> numbers = Numbers(collector_.Records());
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, Range(0, kThreads * kPerThread));
}

// The queue used without the SDK: the cookie goes out as a header, debug echo prints each added
// record and each flushed batch to stdout, and after Close Add refuses.
TEST(RecordQueueOptions, CookieHeaderAndDebugEcho) {
  Collector collector;
  RecordQueue queue("", collector.Url(), {.cookie = "sid=1", .debugEcho = true});
  testing::internal::CaptureStdout();
  EXPECT_TRUE(queue.Add("{\"a\":1}"));
  EXPECT_TRUE(queue.Flush());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "add record:{\"a\":1}\nflush record : [{\"a\":1}]\n");
  ASSERT_EQ(collector.Batches().size(), 1u);
  EXPECT_EQ(collector.Batches()[0].cookie, "sid=1");
  EXPECT_EQ(collector.Batches()[0].text, "[{\"a\":1}]");
  queue.Close();
  EXPECT_FALSE(queue.Add("{\"b\":2}"));
}

}  // namespace
