// Analytics core figures:
//   QueueRecord          records built, checked, serialised and queued per second, one thread
//   SerialiseReference   the serialisation of the same record alone, for comparison
//   Flush1024            uploading a full queue (1024 records, 35 requests) to the test
//                        collector on 127.0.0.1, which decodes every batch
//   EncodeReference      gzip, Base64 and percent-encoding of those 35 batches alone
// The records look like the installer's: the tracker's super properties and a click event.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "analytics/core/record_queue.h"
#include "analytics/core/sdk.h"
#include "analytics/core/upload_encoding.h"
#include "tests/servers/collector.h"

namespace {

using analytics_core::PropertiesNode;
using analytics_core::Sdk;

// A private folder for the staging file, removed at the end.
class BenchFolder {
 public:
  // mkdtemp rewrites the XXXXXX in place, hence the mutable pattern.data(). On failure path_ stays
  // empty, and the Sdk is then given an empty folder.
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "analytics-bench.XXXXXX");
    if (mkdtemp(pattern.data()))
      path_ = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing, including when path_ is empty.
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Sixteen properties, fourteen strings and two numbers, are registered as super properties, so
// each measured record is as large as a real one.
PropertiesNode SuperProperties() {
  PropertiesNode super;
  super.SetString("kt_app_id", "Quorvane");
  super.SetString("$app_version", "3.1.0.12");
  super.SetString("$app_id", "Quorvane");
  super.SetString("kt_app_store", "official");
  super.SetString("kt_edition", "overseas");
  super.SetString("kt_app_platform", "Windows");
  super.SetString("kt_track_type", "Client");
  super.SetString("kt_sdk_version", "3.3.8");
  super.SetString("kt_sdk", "WindowsCPP");
  super.SetString("$os", "Linux");
  super.SetString("$os_version", "Debian GNU/Linux 12 (bookworm)");
  super.SetString("kt_l10n_locale", "en_US");
  super.SetString("kt_l10n_language", "en");
  super.SetString("kt_l10n_country", "US");
  super.SetNumber("$screen_height", 1080);
  super.SetNumber("$screen_width", 1920);
  return super;
}

// Only kt_tab_index depends on n, so the records of a full queue differ in one number.
PropertiesNode ClickProperties(int n) {
  PropertiesNode click;
  click.SetString("kt_name", "defaultInstallBtn");
  click.SetString("kt_click_type", "Button");
  click.SetString("kt_title", "Install now");
  click.SetString("kt_position", "page0");
  click.SetNumber("kt_tab_index", n);
  click.SetBool("$is_first_time", true);
  click.SetString("AB", "group-b");
  return click;
}

// Each benchmark calls this at its start and Sdk::Shutdown at its end, so every run starts from a
// fresh Sdk.
void InitCore(const std::string& folder, const std::string& url) {
  Sdk::Init(folder, url, "c0ffee00-1234-5678-9abc-def012345678", false);
  Sdk::RegisterSuperProperties(SuperProperties());
}

void QueueRecord(benchmark::State& state) {
  BenchFolder folder;
  // No collector url is given, so the loop measures building and queueing records, not uploading
  // them.
  InitCore(folder.Path(), "");
  const PropertiesNode click = ClickProperties(1);
  for (auto _ : state)
    benchmark::DoNotOptimize(Sdk::Track("KtEventClick", click));
  state.SetItemsProcessed(state.iterations());
  // Shutdown must come before the BenchFolder destructor removes the staging folder the Sdk was
  // using.
  Sdk::Shutdown();
}
BENCHMARK(QueueRecord);

// The same merged record serialised on its own separates the cost of ToJson from the rest of
// Track's work.
void SerialiseReference(benchmark::State& state) {
  PropertiesNode merged = SuperProperties();
  merged.MergeFrom(ClickProperties(1));
  for (auto _ : state)
    benchmark::DoNotOptimize(merged.ToJson());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SerialiseReference);

void Flush1024(benchmark::State& state) {
  BenchFolder folder;
  test::Collector collector;
  InitCore(folder.Path(), collector.Url());
  for (auto _ : state) {
    // Filling the queue with kCapacity records happens with timing paused, so only the flush is
    // measured, for example 1024 records in 35 requests.
    state.PauseTiming();
    for (int n = 0; n < static_cast<int>(analytics_core::RecordQueue::kCapacity); ++n)
      Sdk::Track("KtEventClick", ClickProperties(n));
    state.ResumeTiming();
    // A failed flush marks the run as an error instead of reporting the time of a partial upload.
    if (!Sdk::Flush())
      state.SkipWithError("an upload failed");
  }
  // Items count records, not requests: 3 iterations report 3 × 1024 = 3072.
  state.SetItemsProcessed(state.iterations() * analytics_core::RecordQueue::kCapacity);
  Sdk::Shutdown();
}
// Real time is used because most of the time is spent waiting on the socket and the collector, not
// on this thread's CPU.
BENCHMARK(Flush1024)->UseRealTime()->Unit(benchmark::kMillisecond);

void EncodeReference(benchmark::State& state) {
  // The batch texts a flush of 1024 records sends, built from real records.
  BenchFolder folder;
  test::Collector collector;
  InitCore(folder.Path(), collector.Url());
  for (int n = 0; n < static_cast<int>(analytics_core::RecordQueue::kCapacity); ++n)
    Sdk::Track("KtEventClick", ClickProperties(n));
  // The flush delivers the batches to the collector, which keeps each one's decoded text for the
  // loop below.
  Sdk::Flush();
  Sdk::Shutdown();
  std::vector<std::string> batches;
  for (const auto& batch : collector.Batches())
    batches.push_back(batch.text);
  for (auto _ : state) {
    for (const std::string& text : batches)
      benchmark::DoNotOptimize(analytics_core::EncodeUploadBody(text));
  }
  // It is counted in records like Flush1024, so the two items-per-second figures compare directly.
  state.SetItemsProcessed(state.iterations() * analytics_core::RecordQueue::kCapacity);
}
BENCHMARK(EncodeReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // libcurl's global state is set up before any benchmark uploads and torn down only after all of
  // them have run.
  curl_global_init(CURL_GLOBAL_ALL);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
