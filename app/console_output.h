// What the unattended install prints, from any thread: lines of their own, and progress.
// On a terminal the progress is one line rewritten in place ("\r", the text, then erase to
// the end of the line), at most about five times a second, and ended before any other line.
// Elsewhere (a pipe, a file) each rise of a stage's whole percentage is a line of its own.
//
// Text from outside (a package's messages and errors, folders it names) reaches the user's
// terminal: control characters there would be commands (retitle, clear, move the cursor),
// so each is shown as U+FFFD instead.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "session/progress_text.h"

class ConsoleOutput {
 public:
  using Clock = std::chrono::steady_clock;

  // `terminal`: whether `out` is shown on a terminal.
  ConsoleOutput(std::FILE* out, bool terminal);
  // Ends an open progress line.
  ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  // Standard output, as a terminal when it is one.
  static ConsoleOutput& Standard();

  // A line of its own, after the progress line (ended first).
  void Line(const std::wstring& text);

  // The progress of `stage` at `percent`, told by `text`, at time `now`.
  void Progress(ProgressStage stage, int percent, const std::wstring& text, Clock::time_point now);

 private:
  void RewriteProgressLine(const std::wstring& text, Clock::time_point now);
  void EndProgressLine();
  void Write(const std::wstring& text);

  std::mutex mutex_;
  std::FILE* out_;
  const bool terminal_;
  std::optional<ProgressStage> stage_;  // the stage of the last progress shown
  int percent_ = -1;                    // and its percentage (lines: only rises are shown)
  std::wstring shown_;                  // the text on the terminal's progress line
  std::wstring latest_;                 // the newest text, shown once the pause is over
  bool lineOpen_ = false;
  Clock::time_point lastRewrite_;
};
