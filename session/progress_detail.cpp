/*
 * Decides for each stage report whether the detail line changes. Download progress feeds the
 * transfer rate on every report but redraws at most once a second, while start, install and end
 * codes set or clear the text outright.
 */
#include "session/progress_detail.h"

#include "utils/stage_reporting.h"

namespace {

// The line changes at most this often, so that a reader can follow its figures.
constexpr auto kShortestShowing = std::chrono::seconds(1);

}  // namespace

std::optional<std::wstring> ProgressDetail::OnStageReport(int code, Clock::time_point now,
                                                          const DownloadProgress& progress) {
  switch (code) {
    case DL_CODE_START:
      rate_.Reset();
      shownAt_.reset();
      return std::wstring();
    case DL_CODE_PROGRESS:
      rate_.Add(now, progress.received);
      // If the line was shown at 0 s, a report at 0.4 s keeps it and one at 1.0 s redraws it.
      if (shownAt_ && now - *shownAt_ < kShortestShowing && now >= *shownAt_)
        return std::nullopt;
      shownAt_ = now;
      return DownloadDetailText(progress, rate_.Smoothed(), texts_);
    case IST_CODE_START:
      return texts_.installing;
    case IST_CODE_SUCCESS:
    case IST_CODE_FAIL:
    case DL_CODE_FAIL:
    case UNIST_CODE_FAIL:
    case UNIST_CODE_ERROR:
      return std::wstring();
    default:
      return std::nullopt;
  }
}
