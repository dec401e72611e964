// The texts of the unattended install's progress lines and the speed they show.
#include <gtest/gtest.h>

#include <cmath>

#include "app/progress_text.h"
#include "app/transfer_rate.h"

namespace {

using namespace std::chrono_literals;

constexpr int64_t kMiB = 1024 * 1024;

TEST(ProgressText, DownloadLinesCarryWhatIsKnown) {
  struct Case {
    DownloadProgress bytes;
    std::optional<double> speed;
    double fraction;
    const wchar_t* text;
  } cases[] = {
      {{12 * kMiB, 26 * kMiB + 7 * kMiB / 10},
       8.1 * kMiB,
       0.1,
       L"Downloading 44% (12.0 of 26.7 MiB, 8.1 MiB/s)"},
      {{kMiB * 8 / 10, 26 * kMiB + 7 * kMiB / 10},
       std::nullopt,
       0.0,
       L"Downloading 2% (0.8 of 26.7 MiB)"},
      // Rounded to the nearest tenth; the percentage is never rounded up to 100.
      {{kMiB - 1, kMiB}, 0.04 * kMiB, 0.0, L"Downloading 99% (1.0 of 1.0 MiB, 0.0 MiB/s)"},
      {{0, kMiB / 10}, std::nullopt, 0.0, L"Downloading 0% (0.0 of 0.1 MiB)"},
      // Without a size the pipeline's fraction tells the percentage, and nothing else shows.
      {{5 * kMiB, -1}, 2.0 * kMiB, 0.456, L"Downloading 45%"},
      {{}, std::nullopt, 1.0, L"Downloading 100%"},
      {{}, std::nullopt, std::nan(""), L"Downloading 0%"},
  };
  for (const Case& c : cases) {
    const int percent = DownloadPercent(c.bytes, c.fraction);
    EXPECT_EQ(ProgressText(ProgressStage::kDownloading, percent, c.bytes, c.speed), c.text);
  }
  EXPECT_EQ(ProgressText(ProgressStage::kInstalling, 70), L"Installing 70%");
  EXPECT_EQ(ProgressText(ProgressStage::kRemoving, 30), L"Removing the earlier version 30%");
}

TEST(TransferRate, FollowsTheLastFewSeconds) {
  TransferRate rate;
  const TransferRate::Clock::time_point start{};
  rate.Add(start, 0);
  EXPECT_FALSE(rate.BytesPerSecond()) << "one snapshot tells no speed";
  rate.Add(start + 500ms, 4 * kMiB);
  EXPECT_FALSE(rate.BytesPerSecond()) << "half a second is too short to tell";
  rate.Add(start + 1s, 8 * kMiB);
  EXPECT_DOUBLE_EQ(*rate.BytesPerSecond(), 8.0 * kMiB);

  // After a stall the speed falls within a few seconds, not over the whole download.
  for (auto at = 2s; at <= 5s; at += 1s)
    rate.Add(start + at, 8 * kMiB);
  EXPECT_DOUBLE_EQ(*rate.BytesPerSecond(), 0.0);

  // A download that starts over measures afresh.
  rate.Add(start + 6s, kMiB);
  EXPECT_FALSE(rate.BytesPerSecond());
  rate.Add(start + 8s, 5 * kMiB);
  EXPECT_DOUBLE_EQ(*rate.BytesPerSecond(), 2.0 * kMiB);
  rate.Reset();
  EXPECT_FALSE(rate.BytesPerSecond());
}

}  // namespace
