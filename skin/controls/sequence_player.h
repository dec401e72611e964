// The frame stepping the sequence controls share: a numbered series of images named by a
// pattern with one integer conversion ("res\anim\%.3d.png"), shown one per timer tick,
// wrapping around or travelling back and forth.
//
// Frame counts below 2: a count of 1 is a still frame (frame 0, also with round), a count
// of 0 or less is no animation (ticks change nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace SkinUI {

class CSequencePlayer {
 public:
  // The timer the sequence controls animate with.
  static constexpr uint32_t kTimerId = 2100;
  // Frame names are limited as the desktop's paths are (260 characters with the end).
  static constexpr size_t kMaxFrameName = 260;

  CSequencePlayer(int span, bool round) : span_(span), round_(round) {}

  // The skin attributes of the sequence; false for a name that is not one of them.
  bool SetAttribute(std::wstring_view name, std::wstring_view value);

  const std::wstring& GetPattern() const { return pattern_; }
  // A pattern that is not one integer conversion plus literal text (with "%%") is kept
  // but counts as empty.
  void SetPattern(std::wstring_view pattern);
  int GetCount() const { return count_; }
  void SetCount(int count) { count_ = count; }
  int GetSpan() const { return span_; }
  void SetSpan(int span) { span_ = span; }
  // The timer period: the span, at least 1 ms.
  uint32_t GetPeriod() const { return span_ > 0 ? static_cast<uint32_t>(span_) : 1u; }
  int GetCurrentFrame() const { return current_; }
  bool IsAutoStart() const { return autoStart_; }
  bool IsLoop() const { return loop_; }
  bool IsRound() const { return round_; }

  // Back to frame 0, travelling forward.
  void Rewind();

  struct Step {
    std::optional<std::wstring> frame;  // the image to show now, if any
    bool stop = false;                  // the sequence ended: kill the timer
  };
  // One timer tick.
  Step Tick();

  // `pattern` formatted with `frame`, or nothing when the pattern is not a safe one or the
  // name would not fit.
  static std::optional<std::wstring> FormatFrame(std::wstring_view pattern, int frame);
  // True when `pattern` holds at most one conversion, an integer one (d, i, u, x, X, o)
  // with flags, width and precision only (each below kMaxFrameName), and otherwise literal
  // text and "%%".
  static bool IsSafePattern(std::wstring_view pattern);

 private:
  std::wstring pattern_;
  bool patternSafe_ = false;
  int count_ = 0;
  int span_;
  int current_ = 0;
  bool autoStart_ = false;
  bool loop_ = true;
  bool forward_ = true;
  bool round_;
};

}  // namespace SkinUI
