// What the progress page shows, worked out from the pipeline's stage reports: the bar's
// value and the text above it. The download fills the first `DownloadScale` share of the
// bar, the package install the rest. The wizard window shows the result; the unattended
// mode prints the same percentage.
//
// Time is passed in with each report, so the text that changes after a long install can be
// chosen without waiting.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "session/progress_text.h"

// A change of the progress page.
struct ProgressDisplay {
  int barValue = 0;                  // the bar's value, 0 to 100
  std::optional<std::wstring> text;  // the new text; none leaves the text as it was
};

class ProgressModel {
 public:
  using Clock = std::chrono::steady_clock;

  // `downloadScale` is the settings' share of the bar given to the download. A value that
  // is not a number counts as 0.0 (as a configuration value that is not a number does);
  // others are kept within 0.0 to 1.0. `customFormat` is the skin's own text format for
  // the progress label ("" for the built-in ones); it is used only when it takes exactly
  // one integer.
  explicit ProgressModel(double downloadScale, std::wstring customFormat = L"",
                         ProgressTexts texts = {});

  // Texts of another language, used from the next report on.
  void SetTexts(ProgressTexts texts);

  // Takes one stage report, as (code, value) from the pipeline, at time `now`. Returns the
  // change of the page, or nothing when the report changes nothing shown:
  // - download start (1001): (re)starts the download stopwatch;
  // - download progress (1002, a fraction): the download part of the bar;
  // - install progress (2002, a fraction): the install part, at least 15 % of it further
  //   each time (up to 95 %) and never less than the reported progress;
  // - install success (2003): the bar full, the text unchanged;
  // - install failure (2004): a bar that had reached 70 goes back to 0 with its text.
  // Fractions that are not numbers count as 0.0; fractions are kept within 0.0 to 1.0.
  std::optional<ProgressDisplay> OnStageReport(int code, double value, Clock::time_point now);

  // Seconds since the last download start, in whole milliseconds; 0 before the first.
  double DownloadElapsedSeconds(Clock::time_point now) const;

  double DownloadScale() const { return scale_; }
  int BarValue() const { return barValue_; }

 private:
  ProgressDisplay ShowPercent(int percent, Clock::time_point now);
  std::wstring TextFor(int percent, Clock::time_point now) const;

  double scale_;
  std::wstring customFormat_;
  ProgressTexts texts_;
  double installFraction_ = 0.0;
  int barValue_ = 0;
  std::optional<Clock::time_point> downloadStart_;
};
