/*
 * Writes installer output to a stream under one mutex, each write converted to UTF-8 and flushed
 * at once. On a terminal, progress rewrites one line in place; elsewhere, each rising percentage
 * becomes a line of its own. Line and the destructor close an open progress line first, so plain
 * lines never land on top of it.
 */
#include "app/console_output.h"

#include <unistd.h>

#include "platform/text_encoding.h"

namespace {

// About five rewrites a second: quick enough to follow, calm enough to read.
constexpr auto kRewritePause = std::chrono::milliseconds(200);
constexpr wchar_t kEraseToLineEnd[] = L"\x1b[K";

std::wstring Printable(std::wstring_view text) {
  // C0 controls below 0x20, tab and newline included, and C1 controls 0x7F to 0x9F become U+FFFD.
  std::wstring printable(text);
  for (wchar_t& c : printable) {
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
      c = L'\uFFFD';
  }
  return printable;
}

}  // namespace

ConsoleOutput::ConsoleOutput(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

ConsoleOutput::~ConsoleOutput() {
  std::lock_guard lock(mutex_);
  EndProgressLine();
}

ConsoleOutput& ConsoleOutput::Standard() {
  static ConsoleOutput standard(stdout, ::isatty(STDOUT_FILENO) == 1);
  return standard;
}

void ConsoleOutput::Line(const std::wstring& text) {
  std::lock_guard lock(mutex_);
  EndProgressLine();
  Write(Printable(text) + L"\n");
}

void ConsoleOutput::Progress(ProgressStage stage, int percent, const std::wstring& text,
                             Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const bool newStage = stage_ != stage;
  if (newStage) {
    stage_ = stage;
    // Resetting to -1 lets the new stage's first figure print, even 0.
    percent_ = -1;
  }
  if (terminal_) {
    latest_ = Printable(text);
    // Text already shown is never rewritten. Otherwise, new text waits 200 ms after the last
    // rewrite unless the stage changed or no line is open, and EndProgressLine shows it from
    // latest_.
    if (latest_ != shown_ && (newStage || !lineOpen_ || now - lastRewrite_ >= kRewritePause))
      RewriteProgressLine(latest_, now);
    return;
  }
  // A download that starts over does not take the printed figure back.
  if (percent <= percent_)
    return;
  percent_ = percent;
  Write(Printable(text) + L"\n");
}

void ConsoleOutput::RewriteProgressLine(const std::wstring& text, Clock::time_point now) {
  Write(L"\r" + text + kEraseToLineEnd);
  shown_ = text;
  lineOpen_ = true;
  lastRewrite_ = now;
}

// The line shows its newest text before it is left behind.
void ConsoleOutput::EndProgressLine() {
  if (!lineOpen_)
    return;
  if (latest_ != shown_)
    Write(L"\r" + latest_ + kEraseToLineEnd);
  Write(L"\n");
  lineOpen_ = false;
  shown_.clear();
}

void ConsoleOutput::Write(const std::wstring& text) {
  std::fputs(platform::WideToUtf8(text).c_str(), out_);
  std::fflush(out_);
}
