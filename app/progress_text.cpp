/*
 * Builds the console progress lines from byte counts, a percentage and an optional speed, always
 * writing decimals with a point.
 */
#include "app/progress_text.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMebibyte = 1024.0 * 1024.0;

// Tenths printed by hand: printf would follow the locale's decimal separator.
std::wstring Tenths(double value) {
  // Negative values print as "0.0"; 1.25 MiB rounds to 13 tenths, giving "1.3".
  const auto tenths = static_cast<int64_t>(std::llround(std::max(value, 0.0) * 10.0));
  return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10);
}

}  // namespace

std::wstring MebibyteText(int64_t bytes) {
  return Tenths(static_cast<double>(bytes) / kMebibyte);
}

int DownloadPercent(const DownloadProgress& progress, double fraction) {
  double share = fraction;
  // A known size wins over the reported fraction: 12 MiB of 26.7 MiB gives 0.449, which is shown
  // as 44 after truncation.
  if (progress.total > 0)
    share = static_cast<double>(progress.received) / static_cast<double>(progress.total);
  // A NaN fraction from the pipeline counts as 0 instead of passing through clamp and the cast.
  if (std::isnan(share))
    return 0;
  return static_cast<int>(std::clamp(share, 0.0, 1.0) * 100.0);
}

std::wstring ProgressText(ProgressStage stage, int percent, const DownloadProgress& progress,
                          std::optional<double> bytesPerSecond) {
  const std::wstring figure = std::to_wstring(percent) + L"%";
  switch (stage) {
    case ProgressStage::kRemoving:
      return L"Removing the earlier version " + figure;
    case ProgressStage::kInstalling:
      return L"Installing " + figure;
    case ProgressStage::kDownloading:
      break;
  }
  std::wstring text = L"Downloading " + figure;
  // Without a known size, only the percentage is shown, and no speed.
  if (progress.total <= 0)
    return text;
  text +=
      L" (" + MebibyteText(progress.received) + L" of " + MebibyteText(progress.total) + L" MiB";
  if (bytesPerSecond)
    text += L", " + Tenths(*bytesPerSecond / kMebibyte) + L" MiB/s";
  return text + L")";
}
