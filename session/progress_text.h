// The texts of progress: the unattended install's lines ("Downloading 45% (12.0 of 26.7 MiB,
// 8.1 MiB/s)", "Removing the earlier version 30%", "Installing 70%"), and the progress
// page's texts in the interface language, with the detail line under its bar ("12.4 MB of
// 85.0 MB · 3.1 MB/s · About 2 min left").
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "download/downloader.h"

// The progress texts in the interface language. The two percentage formats take the
// percentage as their one integer ("%d"); a format that does not take exactly one integer
// is not used, the built-in one is. The figure formats take their figure as "%ls" (a number
// already written out) or "%d"; they are filled in by the program, never handed to printf,
// so a text that lacks its mark simply shows without the figure. The defaults are the
// built-in (Chinese) texts.
struct ProgressTexts {
  std::wstring pleaseWait = L"正在安装中:%d%%，请稍候...";
  std::wstring pleaseBePatient = L"正在安装中:%d%%，请耐心等待...";  // after a long download
  std::wstring reset = L"正在安装中:0%，请稍候...";        // after a failed install, not a format
  std::wstring sizeOfTotal = L"已下载 %ls MB，共 %ls MB";  // megabytes received, total
  std::wstring sizeReceived = L"已下载 %ls MB";            // megabytes received
  std::wstring speed = L"%ls MB/秒";                       // megabytes per second
  std::wstring minutesLeft = L"剩余约 %d 分钟";            // whole minutes
  std::wstring secondsLeft = L"剩余约 %d 秒";              // seconds, in steps of five
  std::wstring installing = L"正在安装...";                // while the package installs
  wchar_t decimalSeparator = L'.';
};

// The decimal separator of a language ("de-DE", "fr", ...): a comma for the languages that
// write one, a point for the others and for a language not known.
wchar_t DecimalSeparatorOf(std::wstring_view languageCode);

// `format` with its marks ("%ls", "%d") replaced by `figures` in order and "%%" by "%"; a
// mark without a figure left is dropped, any other "%" kept as it is.
std::wstring FillIn(std::wstring_view format, std::initializer_list<std::wstring_view> figures);

// Bytes in megabytes (10^6 bytes) with one decimal, with the given separator: "12,4".
std::wstring MegabyteFigure(int64_t bytes, wchar_t decimalSeparator);

// The time left to show for `seconds`: under a minute in steps of five seconds (rounded
// up), else in whole minutes (rounded); none when it is not a sensible figure (not a number,
// negative, or more than a day).
std::optional<std::chrono::seconds> RoundedTimeLeft(double seconds);

// The detail line of a download: the bytes received (of the total when known), the speed
// when `bytesPerSecond` is known, and the time left when both the total and a speed above
// zero are. Empty when nothing is known.
std::wstring DownloadDetailText(const DownloadProgress& progress,
                                std::optional<double> bytesPerSecond, const ProgressTexts& texts);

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
