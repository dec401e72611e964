// The progress lines of the unattended install: "Downloading 45% (12.0 of 26.7 MiB,
// 8.1 MiB/s)", "Removing the earlier version 30%", "Installing 70%".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "download/downloader.h"

// The stage a progress line tells of.
enum class ProgressStage { kDownloading, kRemoving, kInstalling };

// A count of bytes in MiB with one decimal, "12.0"; the same in every locale.
std::wstring MebibyteText(int64_t bytes);

// The download's percentage: from the bytes when the size is known, else from `fraction`
// (the pipeline's report, 0.0 to 1.0).
int DownloadPercent(const DownloadProgress& progress, double fraction);

// A stage's line at `percent`. A download line carries the bytes when the size is known and
// the speed when it has been measured; either part is left out while unknown.
std::wstring ProgressText(ProgressStage stage, int percent, const DownloadProgress& progress = {},
                          std::optional<double> bytesPerSecond = std::nullopt);
