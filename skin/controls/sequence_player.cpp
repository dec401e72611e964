#include "skin/controls/sequence_player.h"

#include <cwchar>

#include "skin/core/attribute_values.h"

namespace SkinUI {
namespace {

bool IsDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}

// Skips the digits at `pattern[pos]`; false when they give a field no frame name could
// hold (the formatting would fill that many characters only to fail the length check).
bool SkipFieldWidth(std::wstring_view pattern, size_t& pos) {
  size_t width = 0;
  for (; pos < pattern.size() && IsDigit(pattern[pos]); ++pos) {
    width = width * 10 + static_cast<size_t>(pattern[pos] - L'0');
    if (width >= CSequencePlayer::kMaxFrameName)
      return false;
  }
  return true;
}

// Position after the conversion that starts at `pattern[pos]` (just after the "%"), with
// its conversion character in `conversion`; npos when it is not an allowed one.
size_t ReadConversion(std::wstring_view pattern, size_t pos, wchar_t& conversion) {
  while (pos < pattern.size() && std::wcschr(L"-+ #0", pattern[pos]) != nullptr)
    ++pos;
  if (!SkipFieldWidth(pattern, pos))
    return std::wstring_view::npos;
  if (pos < pattern.size() && pattern[pos] == L'.') {
    ++pos;
    if (!SkipFieldWidth(pattern, pos))
      return std::wstring_view::npos;
  }
  if (pos >= pattern.size() || std::wcschr(L"diuxXo", pattern[pos]) == nullptr)
    return std::wstring_view::npos;
  conversion = pattern[pos];
  return pos + 1;
}

}  // namespace

bool CSequencePlayer::IsSafePattern(std::wstring_view pattern) {
  int conversions = 0;
  for (size_t pos = 0; pos < pattern.size();) {
    if (pattern[pos] == L'\0')
      return false;
    if (pattern[pos] != L'%') {
      ++pos;
      continue;
    }
    if (pos + 1 < pattern.size() && pattern[pos + 1] == L'%') {
      pos += 2;
      continue;
    }
    wchar_t conversion = 0;
    pos = ReadConversion(pattern, pos + 1, conversion);
    if (pos == std::wstring_view::npos || ++conversions > 1)
      return false;
  }
  return true;
}

std::optional<std::wstring> CSequencePlayer::FormatFrame(std::wstring_view pattern, int frame) {
  if (pattern.empty() || !IsSafePattern(pattern))
    return std::nullopt;
  const std::wstring format(pattern);
  wchar_t buffer[kMaxFrameName];
  // The pattern was checked above: at most one integer conversion, which takes `frame`
  // (never negative, so the unsigned conversions read the same value).
  const int written = std::swprintf(buffer, kMaxFrameName, format.c_str(), frame);
  if (written < 0 || static_cast<size_t>(written) >= kMaxFrameName)
    return std::nullopt;
  return std::wstring(buffer, static_cast<size_t>(written));
}

void CSequencePlayer::SetPattern(std::wstring_view pattern) {
  pattern_ = pattern;
  patternSafe_ = IsSafePattern(pattern_);
}

bool CSequencePlayer::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (name == L"sequencebkimage")
    SetPattern(value);
  else if (EqualsNoCase(name, L"sequencecount"))
    SetCount(ParseInt(value));
  else if (EqualsNoCase(name, L"sequencespan"))
    SetSpan(ParseInt(value));
  else if (EqualsNoCase(name, L"sequenceloop"))
    loop_ = value != L"false";
  else if (EqualsNoCase(name, L"autostart"))
    autoStart_ = value != L"false";
  else if (EqualsNoCase(name, L"sequenceround"))
    round_ = value != L"false";
  else
    return false;
  return true;
}

void CSequencePlayer::Rewind() {
  current_ = 0;
  forward_ = true;
}

CSequencePlayer::Step CSequencePlayer::Tick() {
  if (pattern_.empty() || !patternSafe_ || count_ <= 0)
    return {};
  // A count changed while running can leave the index outside the frames.
  if (current_ < 0 || (!forward_ && current_ > count_ - 1))
    Rewind();
  // Travelling back and forth needs two frames at least.
  const bool round = round_ && count_ >= 2;
  if (forward_ && current_ > count_ - 1) {
    if (round) {
      forward_ = false;
      current_ = count_ - 2;
    } else {
      current_ = 0;
      if (!loop_)
        return {std::nullopt, true};
    }
  }
  if (!forward_ && current_ == 0) {
    if (round)
      forward_ = true;
    current_ = 0;
    if (!loop_)
      return {std::nullopt, true};
  }
  const int frame = current_;
  current_ = forward_ ? frame + 1 : frame - 1;
  return {FormatFrame(pattern_, frame), false};
}

}  // namespace SkinUI
