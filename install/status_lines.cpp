/*
 * Splits a child's raw output into whole lines: Take hands over the pending bytes plus everything
 * up to a read's last newline, Keep stores the rest up to a cap, and TakeRest flushes it at the
 * end.
 */
#include "install/status_lines.h"

#include <algorithm>

std::string StatusLines::Take(std::string_view bytes) {
  const size_t lastNewline = bytes.rfind('\n');
  if (lastNewline == std::string_view::npos) {
    Keep(bytes);
    return "";
  }
  // Pending "Sta" and a read "te=Fail\nPro" return "State=Fail\n" and keep "Pro".
  std::string complete = std::move(pending_);
  pending_.clear();
  complete.append(bytes.substr(0, lastNewline + 1));
  Keep(bytes.substr(lastNewline + 1));
  return complete;
}

std::string StatusLines::TakeRest() {
  std::string rest = std::move(pending_);
  pending_.clear();
  return rest;
}

void StatusLines::Keep(std::string_view piece) {
  // The min keeps room at 0 once pending is full, so later bytes of that line are dropped instead
  // of wrapping the subtraction round.
  const size_t room = kMaxLineBytes - std::min(pending_.size(), kMaxLineBytes);
  pending_.append(piece.substr(0, room));
}

void ForEachStatusLine(std::wstring_view text,
                       const std::function<void(std::wstring_view)>& handle) {
  while (!text.empty()) {
    const size_t end = text.find(L'\n');
    std::wstring_view line = text.substr(0, end);
    if (line.ends_with(L'\r'))
      line.remove_suffix(1);
    handle(line);
    if (end == std::wstring_view::npos)
      return;
    text.remove_prefix(end + 1);
  }
}

std::wstring StatusText(std::wstring_view value) {
  return value.size() > kMaxStatusValue ? std::wstring() : std::wstring(value);
}
