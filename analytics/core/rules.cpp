/*
 * Validates event names, ids and string property values. Each check writes one line of reason
 * through WriteDebugOutput and returns false when the input is refused. IsAcceptableUtf8 steps
 * through the text with SequenceLength. SequenceLength accepts printable ASCII, TAB, LF, CR and
 * well-formed multi-byte sequences, and returns 0 for anything else, which ends the walk with
 * false.
 */
#include "analytics/core/rules.h"

#include <string>

#include "platform/debug_output.h"

namespace analytics_core {
namespace {

constexpr size_t kMaxNameLength = 100;
constexpr size_t kMaxIdLength = 255;
constexpr size_t kMaxStringLength = 8192;

bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

bool InRange(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

// The length of the well-formed sequence at `at`, 0 when there is none. The ranges of the
// second byte rule out overlong forms, surrogates and code points past U+10FFFF.
size_t SequenceLength(std::string_view text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  // Other control bytes and 0x7F fit no branch below, so they return 0.
  if (lead == '\t' || lead == '\n' || lead == '\r' || InRange(lead, 0x20, 0x7E))
    return 1;
  size_t length = 0;
  unsigned char secondLow = 0x80, secondHigh = 0xBF;
  // 0xC0 and 0xC1 are left out because they only start overlong forms; "é" is C3 A9, a two-byte
  // sequence with A9 inside 80..BF.
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3;
    secondLow = 0xA0;
  } else if (InRange(lead, 0xE1, 0xEC) || InRange(lead, 0xEE, 0xEF)) {
    length = 3;
  } else if (lead == 0xED) {
    length = 3;
    secondHigh = 0x9F;
  } else if (lead == 0xF0) {
    length = 4;
    secondLow = 0x90;
  } else if (InRange(lead, 0xF1, 0xF3)) {
    length = 4;
  } else if (lead == 0xF4) {
    length = 4;
    secondHigh = 0x8F;
  } else {
    return 0;
  }
  // The caller keeps at below the size, so this subtraction cannot wrap; a sequence cut off at the
  // end of the text is refused.
  if (text.size() - at < length)
    return 0;
  if (!InRange(static_cast<unsigned char>(text[at + 1]), secondLow, secondHigh))
    return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!InRange(static_cast<unsigned char>(text[at + i]), 0x80, 0xBF))
      return 0;
  }
  return length;
}

// Joins up to four parts into one line; d defaults to empty.
void Report(std::string_view a, std::string_view b, std::string_view c, std::string_view d = {}) {
  std::string line;
  line.append(a).append(b).append(c).append(d);
  platform::WriteDebugOutput(line);
}

}  // namespace

bool CheckName(std::string_view name, std::string_view label) {
  if (name.empty() || name.size() > kMaxNameLength) {
    Report("The ", label, " is empty or too long, max length is 100");
    return false;
  }
  const auto first = static_cast<unsigned char>(name[0]);
  // "$x_1" passes, while "2x" fails at its first byte and the loop never runs.
  bool valid = IsLetter(first) || first == '_' || first == '$';
  for (size_t i = 1; valid && i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    valid = IsLetter(c) || IsDigit(c) || c == '_' || c == '$';
  }
  if (!valid)
    Report("The ", label, " need to be a valid variable name.");
  return valid;
}

bool CheckId(std::string_view id, std::string_view label) {
  if (id.empty()) {
    Report("The ", label, " is empty.");
    return false;
  }
  if (id.size() > kMaxIdLength) {
    Report("The ", label, " is too long, max length is 255.");
    return false;
  }
  return true;
}

bool CheckStringValue(std::string_view key, std::string_view value) {
  // The length is counted in bytes and checked before the encoding.
  if (value.size() > kMaxStringLength) {
    Report("String property '", key, "' is too long, value: ", value);
    return false;
  }
  if (!IsAcceptableUtf8(value)) {
    Report("String property '", key, "' is not valid UTF-8 string, value: ", value);
    return false;
  }
  return true;
}

bool IsAcceptableUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = SequenceLength(text, at);
    if (length == 0)
      return false;
    at += length;
  }
  return true;
}

}  // namespace analytics_core
