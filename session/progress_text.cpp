/*
 * Writes the progress texts: numbers with one decimal, filled-in format strings, the rounded time
 * left, the download detail line and the fixed English lines of the unattended install. Figures
 * for the page go through FillIn with the interface language's separator, while the unattended
 * lines always use a point. None of these functions keep state between calls.
 */
#include "session/progress_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cwctype>

namespace {

constexpr double kMebibyte = 1024.0 * 1024.0;

// Tenths printed by hand: printf would follow the locale's decimal separator.
std::wstring Tenths(double value) {
  // Rounds to whole tenths first, so 12.96 becomes 130 and prints "13.0", never "12.10"; negative
  // values print as "0.0".
  const auto tenths = static_cast<int64_t>(std::llround(std::max(value, 0.0) * 10.0));
  return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10);
}

constexpr double kMegabyte = 1000.0 * 1000.0;
// The parts of a detail line are set apart by a middle dot, which reads the same in every
// language the installer speaks.
constexpr std::wstring_view kDetailSeparator = L" \u00B7 ";
constexpr double kSecondsPerDay = 24.0 * 60 * 60;

// Tenths of a non-negative value, "12.4", with `separator` before the tenth.
std::wstring Tenths(double value, wchar_t separator) {
  std::wstring text = Tenths(value);
  // The tenth is always a single digit, so the point written by Tenths sits second from the end.
  text[text.size() - 2] = separator;
  return text;
}

}  // namespace

wchar_t DecimalSeparatorOf(std::wstring_view languageCode) {
  static constexpr std::array<std::wstring_view, 12> kCommaLanguages = {
      L"de", L"fr", L"es", L"pt", L"it", L"nl", L"pl", L"tr", L"id", L"ru", L"cs", L"sv"};
  // Only the part before the first "-" counts, and each input character is lowered before
  // comparing: "DE-de" gives "de" and a comma; an empty code gives a point.
  const std::wstring_view language = languageCode.substr(0, languageCode.find(L'-'));
  for (std::wstring_view comma : kCommaLanguages) {
    if (language.size() == comma.size() &&
        std::equal(language.begin(), language.end(), comma.begin(), [](wchar_t a, wchar_t b) {
          return static_cast<wchar_t>(std::towlower(a)) == b;
        }))
      return L',';
  }
  return L'.';
}

std::wstring FillIn(std::wstring_view format, std::initializer_list<std::wstring_view> figures) {
  std::wstring text;
  const std::wstring_view* next = figures.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    const std::wstring_view rest = format.substr(i);
    size_t mark = 0;
    // "%ls" is tested before "%d", and a mark is consumed even when no figure is left; with
    // {"45"}, "%d%%" becomes "45%".
    if (rest.starts_with(L"%ls"))
      mark = 3;
    else if (rest.starts_with(L"%d"))
      mark = 2;
    if (mark != 0) {
      if (next != figures.end())
        text += *next++;
      i += mark - 1;
    } else if (rest.starts_with(L"%%")) {
      text += L'%';
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

std::wstring MegabyteFigure(int64_t bytes, wchar_t decimalSeparator) {
  return Tenths(static_cast<double>(bytes) / kMegabyte, decimalSeparator);
}

std::optional<std::chrono::seconds> RoundedTimeLeft(double seconds) {
  // The negated test also rejects NaN.
  if (!(seconds >= 0.0) || seconds > kSecondsPerDay)
    return std::nullopt;
  // Under a minute, in steps of five seconds, never "0"; from 55 seconds on, in minutes.
  if (seconds < 55.0)
    return std::chrono::seconds(
        std::max<int64_t>(5, 5 * static_cast<int64_t>(std::ceil(seconds / 5.0))));
  // For example 12 seconds gives ceil(2.4) = 3, so 15 seconds; 54.9 gives 55; 150 seconds rounds
  // half away from zero to 3 minutes.
  return std::chrono::minutes(std::max<int64_t>(1, std::llround(seconds / 60.0)));
}

std::wstring DownloadDetailText(const DownloadProgress& progress,
                                std::optional<double> bytesPerSecond, const ProgressTexts& texts) {
  const wchar_t separator = texts.decimalSeparator;
  std::wstring text;
  // Puts the separator only between parts, so an unknown size and an unknown speed give an empty
  // line.
  auto add = [&](const std::wstring& part) {
    if (!text.empty())
      text += kDetailSeparator;
    text += part;
  };
  if (progress.total > 0)
    add(FillIn(texts.sizeOfTotal, {MegabyteFigure(progress.received, separator),
                                   MegabyteFigure(progress.total, separator)}));
  else if (progress.received > 0)
    add(FillIn(texts.sizeReceived, {MegabyteFigure(progress.received, separator)}));
  if (bytesPerSecond && std::isfinite(*bytesPerSecond) && *bytesPerSecond >= 0.0) {
    add(FillIn(texts.speed, {Tenths(*bytesPerSecond / kMegabyte, separator)}));
    const int64_t left = progress.total - progress.received;
    if (progress.total > 0 && left >= 0 && *bytesPerSecond > 0.0) {
      if (auto shown = RoundedTimeLeft(static_cast<double>(left) / *bytesPerSecond)) {
        // A shown value under a minute is in seconds; for 6,000,000 bytes left at 2,000,000 bytes
        // per second, 3 seconds is shown as 5.
        if (*shown < std::chrono::minutes(1))
          add(FillIn(texts.secondsLeft, {std::to_wstring(shown->count())}));
        else
          add(FillIn(texts.minutesLeft, {std::to_wstring(shown->count() / 60)}));
      }
    }
  }
  return text;
}

std::wstring MebibyteText(int64_t bytes) {
  return Tenths(static_cast<double>(bytes) / kMebibyte);
}

int DownloadPercent(const DownloadProgress& progress, double fraction) {
  double share = fraction;
  // Bytes take precedence over the fraction; 12,000,000 of 26,700,000 gives 0.449, truncated to
  // 44.
  if (progress.total > 0)
    share = static_cast<double>(progress.received) / static_cast<double>(progress.total);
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
  // Without a known size the line is just the stage and percentage, and the speed is shown only
  // together with the sizes.
  if (progress.total <= 0)
    return text;
  text +=
      L" (" + MebibyteText(progress.received) + L" of " + MebibyteText(progress.total) + L" MiB";
  if (bytesPerSecond)
    text += L", " + Tenths(*bytesPerSecond / kMebibyte) + L" MiB/s";
  return text + L")";
}
