#include "session/progress_model.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/stage_reporting.h"

namespace {

// After this long since the download started, the text asks for patience.
constexpr double kPatienceSeconds = 60.0;
// Each install report moves the install part at least this far, up to the cap.
constexpr double kInstallStep = 0.15;
constexpr double kInstallCap = 0.95;
// A failed install resets a bar that had come this far.
constexpr int kResetThreshold = 70;
// The label's text buffer holds this many characters with its terminating zero.
constexpr size_t kTextBufferChars = 250;

double Fraction(double value) {
  return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

// Whether `format` takes exactly one integer: one "%d" or "%i" with optional flags and a
// width of at most two digits; any other "%" only as "%%". Anything else could read
// arguments that are not there, so such a format is not used.
bool TakesOneInteger(std::wstring_view format) {
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%')
      continue;
    if (++i < format.size() && format[i] == L'%')
      continue;
    while (i < format.size() &&
           std::wstring_view(L"-+ 0").find(format[i]) != std::wstring_view::npos)
      ++i;
    for (int digits = 0; i < format.size() && std::iswdigit(format[i]) && digits < 2; ++digits)
      ++i;
    if (i >= format.size() || (format[i] != L'd' && format[i] != L'i'))
      return false;
    ++conversions;
  }
  return conversions == 1;
}

// The format applied to the percentage, cut to what the label's buffer holds.
std::wstring Format(const std::wstring& format, int percent) {
  // Room for the format's own text, a width of up to 99 and the number.
  std::vector<wchar_t> buffer(format.size() + 128);
  int written = std::swprintf(buffer.data(), buffer.size(), format.c_str(), percent);
  if (written < 0)
    return L"";
  std::wstring text(buffer.data(), static_cast<size_t>(written));
  if (text.size() >= kTextBufferChars)
    text.resize(kTextBufferChars - 1);
  return text;
}

}  // namespace

ProgressModel::ProgressModel(double downloadScale, std::wstring customFormat, ProgressTexts texts)
    : scale_(Fraction(downloadScale)),
      customFormat_(TakesOneInteger(customFormat) ? std::move(customFormat) : L"") {
  SetTexts(std::move(texts));
}

void ProgressModel::SetTexts(ProgressTexts texts) {
  const ProgressTexts builtIn;
  if (!TakesOneInteger(texts.pleaseWait))
    texts.pleaseWait = builtIn.pleaseWait;
  if (!TakesOneInteger(texts.pleaseBePatient))
    texts.pleaseBePatient = builtIn.pleaseBePatient;
  if (texts.reset.empty())
    texts.reset = builtIn.reset;
  texts_ = std::move(texts);
}

std::optional<ProgressDisplay> ProgressModel::OnStageReport(int code, double value,
                                                            Clock::time_point now) {
  switch (code) {
    case DL_CODE_START:
      downloadStart_ = now;
      return std::nullopt;
    case DL_CODE_PROGRESS:
      return ShowPercent(static_cast<int>((Fraction(value) * scale_) * 100.0), now);
    case IST_CODE_PROGRESS:
      installFraction_ = std::min(installFraction_ + kInstallStep, kInstallCap);
      installFraction_ = std::max(installFraction_, Fraction(value));
      return ShowPercent(static_cast<int>(((1.0 - scale_) * installFraction_ + scale_) * 100), now);
    case IST_CODE_SUCCESS:
      barValue_ = 100;
      return ProgressDisplay{barValue_, std::nullopt};
    case IST_CODE_FAIL:
      if (barValue_ < kResetThreshold)
        return std::nullopt;
      barValue_ = 0;
      return ProgressDisplay{barValue_, texts_.reset};
    default:
      return std::nullopt;
  }
}

double ProgressModel::DownloadElapsedSeconds(Clock::time_point now) const {
  if (!downloadStart_ || now < *downloadStart_)
    return 0.0;
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *downloadStart_);
  return static_cast<double>(elapsed.count()) / 1000.0;
}

ProgressDisplay ProgressModel::ShowPercent(int percent, Clock::time_point now) {
  barValue_ = std::clamp(percent, 0, 100);
  return ProgressDisplay{barValue_, TextFor(barValue_, now)};
}

std::wstring ProgressModel::TextFor(int percent, Clock::time_point now) const {
  if (!customFormat_.empty())
    return Format(customFormat_, percent);
  bool longWait = DownloadElapsedSeconds(now) > kPatienceSeconds;
  return Format(longWait ? texts_.pleaseBePatient : texts_.pleaseWait, percent);
}
