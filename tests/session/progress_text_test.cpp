// The texts of progress (the unattended install's lines, the progress page's detail line)
// and the speed they show.
#include <gtest/gtest.h>

#include <cmath>

#include "session/progress_detail.h"
#include "session/progress_text.h"
#include "session/transfer_rate.h"
#include "utils/stage_reporting.h"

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

TEST(TransferRate, SmoothedSpeedSettlesInsteadOfJumping) {
  TransferRate rate;
  const TransferRate::Clock::time_point start{};
  rate.Add(start, 0);
  rate.Add(start + 500ms, kMiB);
  EXPECT_FALSE(rate.Smoothed()) << "no second measured yet";
  rate.Add(start + 1s, 2 * kMiB);
  EXPECT_DOUBLE_EQ(*rate.Smoothed(), 2.0 * kMiB) << "the first second is taken as it is";

  // One second at four times the speed moves the figure only part of the way.
  rate.Add(start + 2s, 10 * kMiB);
  const double afterBurst = *rate.Smoothed();
  EXPECT_GT(afterBurst, 2.5 * kMiB);
  EXPECT_LT(afterBurst, 5.0 * kMiB);
  // Reports closer than a second apart do not move it.
  rate.Add(start + 2s + 300ms, 20 * kMiB);
  EXPECT_DOUBLE_EQ(*rate.Smoothed(), afterBurst);

  // A steady speed is reached within a few seconds.
  int64_t received = 20 * kMiB;
  for (auto at = 3s; at <= 30s; at += 1s)
    rate.Add(start + at, received += 3 * kMiB);
  EXPECT_NEAR(*rate.Smoothed(), 3.0 * kMiB, 0.01 * kMiB);

  // A download that starts over measures afresh.
  rate.Add(start + 31s, kMiB);
  EXPECT_FALSE(rate.Smoothed());
}

TEST(ProgressText, FiguresFillInOnlyTheirMarks) {
  struct Case {
    const wchar_t* format;
    std::initializer_list<std::wstring_view> figures;
    const wchar_t* text;
  } cases[] = {
      {L"%ls of %ls", {L"1", L"2"}, L"1 of 2"},
      {L"Noch etwa %d Min.", {L"3"}, L"Noch etwa 3 Min."},
      {L"100%% %ls", {L"x"}, L"100% x"},
      // A language's text that lost its mark shows without the figure; one with marks too
      // many or of another kind never reads what is not there.
      {L"Installing", {L"7"}, L"Installing"},
      {L"%ls %ls %ls %n %s", {L"a"}, L"a   %n %s"},
      {L"%", {}, L"%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FillIn(c.format, c.figures), c.text) << c.format;
}

TEST(ProgressText, TimeLeftIsRoundedToWhatAReaderNeeds) {
  struct Case {
    double seconds;
    std::optional<std::chrono::seconds> shown;
  } cases[] = {
      {0.0, 5s},
      {0.4, 5s},
      {5.0, 5s},
      {5.1, 10s},
      {42.0, 45s},
      {54.9, 55s},
      {55.0, 60s},
      {89.0, 60s},
      {91.0, 120s},
      {150.0, 180s},
      {3599.0, 3600s},
      {86400.0, 86400s},
      {86401.0, std::nullopt},
      {-1.0, std::nullopt},
      {std::nan(""), std::nullopt},
      {HUGE_VAL, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RoundedTimeLeft(c.seconds), c.shown) << c.seconds;
}

TEST(ProgressText, DetailLineInTheLanguagesConventions) {
  constexpr int64_t kMB = 1000 * 1000;
  ProgressTexts english{.sizeOfTotal = L"%ls MB of %ls MB",
                        .sizeReceived = L"%ls MB downloaded",
                        .speed = L"%ls MB/s",
                        .minutesLeft = L"About %d min left",
                        .secondsLeft = L"About %d sec left",
                        .decimalSeparator = DecimalSeparatorOf(L"en-US")};
  ProgressTexts french{.sizeOfTotal = L"%ls Mo sur %ls Mo",
                       .sizeReceived = L"%ls Mo téléchargés",
                       .speed = L"%ls Mo/s",
                       .minutesLeft = L"Temps restant : environ %d min",
                       .secondsLeft = L"Temps restant : environ %d s",
                       .decimalSeparator = DecimalSeparatorOf(L"fr-FR")};
  struct Case {
    const ProgressTexts& texts;
    DownloadProgress bytes;
    std::optional<double> speed;
    const wchar_t* text;
  } cases[] = {
      {english,
       {12400 * kMB / 1000, 850 * kMB},
       3.1 * kMB,
       L"12.4 MB of 850.0 MB \u00B7 3.1 MB/s \u00B7 About 5 min left"},
      {french,
       {12400 * kMB / 1000, 850 * kMB},
       3.1 * kMB,
       L"12,4 Mo sur 850,0 Mo \u00B7 3,1 Mo/s \u00B7 Temps restant : environ 5 min"},
      // Under a minute, seconds in steps of five.
      {english,
       {80 * kMB, 85 * kMB},
       0.25 * kMB,
       L"80.0 MB of 85.0 MB \u00B7 0.3 MB/s \u00B7 About 20 sec left"},
      // No speed yet: no time left either.
      {french, {kMB / 2, 85 * kMB}, std::nullopt, L"0,5 Mo sur 85,0 Mo"},
      // A stall: the speed, but no time left.
      {english, {kMB, 85 * kMB}, 0.0, L"1.0 MB of 85.0 MB \u00B7 0.0 MB/s"},
      // A size not known: the bytes and the speed only.
      {english, {7 * kMB, -1}, 2.0 * kMB, L"7.0 MB downloaded \u00B7 2.0 MB/s"},
      {english, {0, -1}, std::nullopt, L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DownloadDetailText(c.bytes, c.speed, c.texts), c.text);

  for (const wchar_t* comma : {L"de-DE", L"fr-FR", L"es-ES", L"pt-PT", L"it-IT", L"nl-NL", L"pl-PL",
                               L"tr-TR", L"id-ID", L"DE"})
    EXPECT_EQ(DecimalSeparatorOf(comma), L',') << comma;
  for (const wchar_t* point : {L"en-US", L"zh-CN", L"zh-TW", L"ja-JP", L"ko-KR", L"", L"xx"})
    EXPECT_EQ(DecimalSeparatorOf(point), L'.') << point;
}

TEST(ProgressDetail, ChangesAtMostOnceASecondAndTellsOfTheInstall) {
  constexpr int64_t kMB = 1000 * 1000;
  ProgressTexts texts{.sizeOfTotal = L"%ls MB of %ls MB",
                      .speed = L"%ls MB/s",
                      .minutesLeft = L"%d min",
                      .secondsLeft = L"%d s",
                      .installing = L"Installing..."};
  ProgressDetail detail(texts);
  const ProgressDetail::Clock::time_point t0{};
  EXPECT_EQ(detail.OnStageReport(DL_CODE_START, t0, {}), L"");
  EXPECT_EQ(detail.OnStageReport(DL_CODE_PROGRESS, t0, {0, 10 * kMB}), L"0.0 MB of 10.0 MB");
  EXPECT_EQ(detail.OnStageReport(DL_CODE_PROGRESS, t0 + 400ms, {kMB / 2, 10 * kMB}), std::nullopt);
  EXPECT_EQ(detail.OnStageReport(DL_CODE_PROGRESS, t0 + 1s, {kMB, 10 * kMB}),
            L"1.0 MB of 10.0 MB \u00B7 1.0 MB/s \u00B7 10 s");
  EXPECT_EQ(detail.OnStageReport(DL_CODE_PROGRESS, t0 + 1500ms, {2 * kMB, 10 * kMB}), std::nullopt);
  EXPECT_TRUE(detail.OnStageReport(DL_CODE_PROGRESS, t0 + 2s, {3 * kMB, 10 * kMB}).has_value());
  EXPECT_EQ(detail.OnStageReport(IST_CODE_INSTALL_PATH, t0 + 3s, {}), std::nullopt);
  EXPECT_EQ(detail.OnStageReport(IST_CODE_START, t0 + 3s, {}), L"Installing...");
  EXPECT_EQ(detail.OnStageReport(IST_CODE_PROGRESS, t0 + 4s, {}), std::nullopt);
  EXPECT_EQ(detail.OnStageReport(IST_CODE_FAIL, t0 + 5s, {}), L"");

  // A new attempt shows its first figures at once, measured afresh.
  EXPECT_EQ(detail.OnStageReport(DL_CODE_START, t0 + 5s, {}), L"");
  EXPECT_EQ(detail.OnStageReport(DL_CODE_PROGRESS, t0 + 5s, {0, 10 * kMB}), L"0.0 MB of 10.0 MB");
}

}  // namespace
