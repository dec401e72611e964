// The progress page's detail line under the bar: while the package downloads, the bytes
// received of the total, the speed and the time left; while it installs, that it installs.
//
// The figures are for reading: the speed is smoothed over a few seconds, the time left is
// worked out from it and rounded, and the line changes at most once a second, so that no
// figure jumps about with every report.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "download/downloader.h"
#include "session/progress_text.h"
#include "session/transfer_rate.h"

class ProgressDetail {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgressDetail(ProgressTexts texts = {}) : texts_(std::move(texts)) {}

  // Texts of another language, used from the next change of the line on.
  void SetTexts(ProgressTexts texts) { texts_ = std::move(texts); }

  // Takes one stage report (its code) at `now`, with how far the download has come. Returns
  // the line's new text ("" to clear it), or nothing when the line stays as it is:
  // - download start: cleared, and the speed measured afresh;
  // - download progress: the download's figures, at most once a second;
  // - install start: the installing text;
  // - install success or any failure: cleared.
  std::optional<std::wstring> OnStageReport(int code, Clock::time_point now,
                                            const DownloadProgress& progress);

 private:
  ProgressTexts texts_;
  TransferRate rate_;
  std::optional<Clock::time_point> shownAt_;
};
