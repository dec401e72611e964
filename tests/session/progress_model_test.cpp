/*
 * Checks how ProgressModel turns stage reports, each a code, a fraction and a moment, into an
 * optional bar value from 0 to 100 with an optional text. Download fractions fill a share of the
 * bar set by the scale given at construction, and install reports fill the rest. The text asks for
 * patience once more than 60 seconds have passed since the latest download start. It comes from
 * the skin format, then the interface language's texts, then the built-in ones, each format used
 * only when it takes the percentage as its one integer.
 */
#include "session/progress_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "utils/stage_reporting.h"

namespace {

using namespace std::chrono_literals;
using Clock = ProgressModel::Clock;

constexpr int kStart = DL_CODE_START;
constexpr int kDownload = DL_CODE_PROGRESS;
constexpr int kInstall = IST_CODE_PROGRESS;
constexpr int kSuccess = IST_CODE_SUCCESS;
constexpr int kFail = IST_CODE_FAIL;

const Clock::time_point t0 = Clock::time_point{} + 1h;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One report after the download start, returning the bar value it shows.
int Bar(ProgressModel& model, int code, double value) {
  // Every report here is stamped t0. A report that shows nothing fails the check and yields -1, so
  // the bar lists can still be compared.
  std::optional<ProgressDisplay> shown = model.OnStageReport(code, value, t0);
  EXPECT_TRUE(shown.has_value()) << code << " " << value;
  return shown ? shown->barValue : -1;
}

TEST(ProgressModel, ReportsFillTheDownloadShareThenTheInstallShare) {
  struct Case {
    const char* what;
    double scale;
    std::vector<std::pair<int, double>> reports;
    std::vector<int> bars;
  };
  // Bar values are cut, not rounded. With scale 0.5, half a download gives 25, and the install
  // part is 50; an install report without progress adds 15 % of it, 7.5, giving 57. With scale 0.7
  // the install part is 30: the first step gives 74.5, shown as 74, and steps stop at 95 % of the
  // part, 98.5, shown as 98. A reported fraction above the next step is not capped, so 0.99 shows
  // 99, while the step after it is capped to 98.
  const Case cases[] = {
      {"download part, default scale",
       0.7,
       {{kDownload, 0.0}, {kDownload, 0.5}, {kDownload, 0.999}, {kDownload, 1.0}},
       {0, 35, 69, 70}},
      {"half a download at scale 0.5, then the first install report",
       0.5,
       {{kDownload, 0.5}, {kInstall, 0.0}},
       {25, 57}},
      {"install reports without progress climb by 15 % of the install part up to 95 %",
       0.7,
       {{kInstall, 0.0},
        {kInstall, 0.0},
        {kInstall, 0.0},
        {kInstall, 0.0},
        {kInstall, 0.0},
        {kInstall, 0.0},
        {kInstall, 0.0},
        {kInstall, 0.0}},
       {74, 78, 83, 88, 92, 97, 98, 98}},
      {"a reported progress above the step counts; the cap then lowers it",
       0.7,
       {{kInstall, 0.99}, {kInstall, 0.5}},
       {99, 98}},
      {"a reported progress is never shown less",
       0.7,
       {{kInstall, 0.6}, {kInstall, 0.2}},
       {88, 92}},
      {"fractions over 1 count as 1", 0.7, {{kDownload, 2.5}, {kInstall, 3.0}}, {70, 100}},
      {"fractions below 0 or not a number count as 0",
       0.7,
       {{kDownload, -1.0}, {kDownload, kNaN}, {kInstall, kNaN}, {kInstall, -4.0}},
       {0, 0, 74, 78}},
      {"scale not a number: the download takes no share",
       kNaN,
       {{kDownload, 1.0}, {kInstall, 0.0}, {kInstall, 1.0}},
       {0, 15, 100}},
      {"scale 0: the download takes no share", 0.0, {{kDownload, 1.0}, {kInstall, 0.0}}, {0, 15}},
      {"scale 1: the download takes the whole bar",
       1.0,
       {{kDownload, 0.5}, {kDownload, 1.0}, {kInstall, 0.0}},
       {50, 100, 100}},
      {"scale over 1 counts as 1", 1.5, {{kDownload, 1.0}, {kInstall, 0.0}}, {100, 100}},
      {"infinite scale counts as 1", kInf, {{kDownload, 0.25}}, {25}},
      {"negative scale counts as 0", -0.5, {{kDownload, 1.0}, {kInstall, 0.0}}, {0, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgressModel model(c.scale);
    // Whatever scale is given, whether NaN, infinite, negative or above 1, the model keeps its
    // download share within 0 and 1.
    EXPECT_GE(model.DownloadScale(), 0.0);
    EXPECT_LE(model.DownloadScale(), 1.0);
    model.OnStageReport(kStart, 1.0, t0);
    std::vector<int> bars;
    for (auto [code, value] : c.reports)
      bars.push_back(Bar(model, code, value));
    EXPECT_EQ(bars, c.bars);
  }
}

TEST(ProgressModel, TextAsksForPatienceMoreThanSixtySecondsAfterTheDownloadStart) {
  const std::wstring wait = L"正在安装中:35%，请稍候...";
  const std::wstring patient = L"正在安装中:35%，请耐心等待...";
  struct Case {
    const char* what;
    std::vector<Clock::duration> starts;  // download starts, after t0
    Clock::duration report;               // the progress report, after t0
    std::wstring text;
  };
  // Time counts in whole milliseconds and must exceed 60 seconds: 60 s and 500 µs still asks to
  // wait, while 60001 ms asks for patience. With no download start the text asks to wait however
  // late the report comes. A second start at 100 s makes a report at 150 s only 50 s old.
  const Case cases[] = {
      {"no download start yet", {}, 10min, wait},
      {"right at the start", {0s}, 0s, wait},
      {"exactly 60 seconds", {0s}, 60s, wait},
      {"60.001 seconds", {0s}, 60001ms, patient},
      {"half a millisecond more does not count", {0s}, 60s + 500us, wait},
      {"an hour", {0s}, 1h, patient},
      {"a new start restarts the count", {0s, 100s}, 150s, wait},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgressModel model(0.7);
    for (Clock::duration start : c.starts)
      EXPECT_EQ(model.OnStageReport(kStart, 1.0, t0 + start), std::nullopt);
    std::optional<ProgressDisplay> shown = model.OnStageReport(kDownload, 0.5, t0 + c.report);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->barValue, 35);
    EXPECT_EQ(shown->text, c.text);
  }
}

TEST(ProgressModel, InstallTextCountsFromTheDownloadStart) {
  ProgressModel model(0.7);
  model.OnStageReport(kStart, 1.0, t0);
  model.OnStageReport(DL_CODE_SUCCESS, 0.0,
                      t0 + 50s);  // download finished: the stopwatch keeps running
  EXPECT_DOUBLE_EQ(model.DownloadElapsedSeconds(t0 + 50s), 50.0);
  // Install texts use the same stopwatch: 59 s after the start still asks to wait and 61 s asks
  // for patience, though the download ended at 50 s.
  EXPECT_EQ(model.OnStageReport(kInstall, 0.0, t0 + 59s)->text, L"正在安装中:74%，请稍候...");
  EXPECT_EQ(model.OnStageReport(kInstall, 0.0, t0 + 61s)->text, L"正在安装中:78%，请耐心等待...");
  // Elapsed time keeps whole milliseconds, so 12 s and 345.9 ms reads 12.345. A model that has
  // seen no start reads 0.
  EXPECT_DOUBLE_EQ(model.DownloadElapsedSeconds(t0 + 12345ms + 900us), 12.345);
  EXPECT_EQ(ProgressModel(0.7).DownloadElapsedSeconds(t0), 0.0);
}

TEST(ProgressModel, SuccessFillsTheBarAndFailureResetsOnlyALongBar) {
  ProgressModel model(0.7);
  // A failure resets the bar only when it stands at 70 or more. Below that the failure shows
  // nothing and leaves the bar alone, here 0.9 of the 70 download points, 63.
  EXPECT_EQ(model.OnStageReport(kFail, 1.0, t0), std::nullopt);  // bar at 0: left as it is
  Bar(model, kDownload, 0.9);                                    // 63
  EXPECT_EQ(model.OnStageReport(kFail, 1.0, t0), std::nullopt);  // below 70: left as it is
  EXPECT_EQ(model.BarValue(), 63);

  Bar(model, kDownload, 1.0);  // exactly 70
  std::optional<ProgressDisplay> reset = model.OnStageReport(kFail, 1.0, t0);
  ASSERT_TRUE(reset.has_value());
  EXPECT_EQ(reset->barValue, 0);
  EXPECT_EQ(reset->text, L"正在安装中:0%，请稍候...");

  // The install part goes on from where the failed attempt left it.
  for (int i = 0; i < 7; ++i)
    Bar(model, kInstall, 0.0);
  // Seven steps bring the install part to its 95 % cap. The failure shows 0, yet the next step
  // shows 98, so the install progress itself outlives the reset.
  EXPECT_EQ(model.OnStageReport(kFail, 1.0, t0)->barValue, 0);
  EXPECT_EQ(Bar(model, kInstall, 0.0), 98);

  std::optional<ProgressDisplay> done = model.OnStageReport(kSuccess, 1.0, t0);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->barValue, 100);
  EXPECT_EQ(done->text, std::nullopt);  // the text stays as it was

  // Codes other than the download start and progress, install progress, install success and
  // install failure show nothing and leave the bar at 100.
  for (int ignored :
       std::initializer_list<int>{DL_CODE_SUCCESS, DL_CODE_FAIL, DL_CODE_RETRY, DL_CODE_NOTICE,
                                  IST_CODE_START, IST_CODE_INSTALL_PATH, UNIST_CODE_FAIL, 0})
    EXPECT_EQ(model.OnStageReport(ignored, 0.5, t0), std::nullopt) << ignored;
  EXPECT_EQ(model.BarValue(), 100);
}

TEST(ProgressModel, SkinFormatIsUsedOnlyWhenItTakesOneInteger) {
  const std::wstring fallback = L"正在安装中:35%，请稍候...";
  const std::wstring longText(300, L'x');
  struct Case {
    std::wstring format;
    std::wstring text;
  };
  // Only %d or %i counts, with an optional minus or zero flag and a width of at most two digits,
  // and %% stands for a percent sign. Any other directive, a second number, a lone trailing
  // percent or no number at all brings back the built-in text.
  const Case cases[] = {
      {L"", fallback},
      {L"Installing %d%%", L"Installing 35%"},
      {L"%i", L"35"},
      {L"[%-4d]", L"[35  ]"},
      {L"[%04d]", L"[0035]"},
      {L"%% done: %d", L"% done: 35"},
      {L"%s", fallback},  // would read a string that is not there
      {L"%ls", fallback},
      {L"%d of %d", fallback},  // two numbers
      {L"%n", fallback},
      {L"%#d", fallback},
      {L"%*d", fallback},
      {L"%.3d", fallback},
      {L"%100d", fallback},  // a width over two digits
      {L"%ld", fallback},
      {L"no number", fallback},
      {L"trailing %", fallback},
      {longText + L"%d", longText.substr(0, 249)},  // cut to the label's buffer
  };
  // A usable skin format stays in use after 60 seconds too.
  ProgressModel patient(0.7, L"%d%%");
  // The skin format also replaces the patient text, so two minutes after the start it still shows
  // only the number.
  patient.OnStageReport(kStart, 1.0, t0);
  EXPECT_EQ(patient.OnStageReport(kDownload, 0.5, t0 + 2min)->text, L"35%");

  for (const Case& c : cases) {
    ProgressModel model(0.7, c.format);
    model.OnStageReport(kStart, 1.0, t0);
    std::optional<ProgressDisplay> shown = model.OnStageReport(kDownload, 0.5, t0 + 10s);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->text, c.text) << c.format;
  }
}

// The texts of the interface language replace the built-in ones; a format that would not
// take the percentage as its one integer is not used.
TEST(ProgressModel, TextsOfTheInterfaceLanguageAreUsedWhenTheyAreSafe) {
  const ProgressTexts german{L"Installation läuft: %d %%, bitte warten...",
                             L"Installation läuft: %d %%, bitte noch etwas Geduld...",
                             L"Installation läuft: 0 %, bitte warten..."};
  const ProgressTexts builtIn;
  struct Case {
    const char* what;
    ProgressTexts texts;
    std::wstring wait, patient, reset;
  };
  // Each format is judged on its own. The reset text is shown as written, not formatted, so %0
  // stays, and an empty reset text gives the built-in one.
  const Case cases[] = {
      {"German", german, L"Installation läuft: 35 %, bitte warten...",
       L"Installation läuft: 35 %, bitte noch etwas Geduld...", german.reset},
      {"the percent sign first",
       {L"Kuruluyor: %%%d", L"Kuruluyor: %%%d...", L"Kuruluyor: %0"},
       L"Kuruluyor: %35",
       L"Kuruluyor: %35...",
       L"Kuruluyor: %0"},
      {"a host name's directive, two numbers and no reset text",
       {L"%ls %d", L"%d of %d", L""},
       L"正在安装中:35%，请稍候...",
       L"正在安装中:35%，请耐心等待...",
       builtIn.reset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Texts given to the constructor and texts set later with SetTexts must give the same results.
    for (const bool later : {false, true}) {
      ProgressModel model = later ? ProgressModel(0.7) : ProgressModel(0.7, L"", c.texts);
      if (later)
        model.SetTexts(c.texts);
      model.OnStageReport(kStart, 1.0, t0);
      EXPECT_EQ(model.OnStageReport(kDownload, 0.5, t0 + 1s)->text, c.wait);
      EXPECT_EQ(model.OnStageReport(kDownload, 0.5, t0 + 61s)->text, c.patient);
      Bar(model, kDownload, 1.0);
      EXPECT_EQ(model.OnStageReport(kFail, 1.0, t0)->text, c.reset);
    }
  }
  // The skin's own format still comes first.
  ProgressModel skinned(0.7, L"%d/100", german);
  // With no download start this would be the waiting text, but the skin format wins over the
  // German texts.
  EXPECT_EQ(skinned.OnStageReport(kDownload, 0.5, t0)->text, L"35/100");
}

}  // namespace
