// Status lines as a child installer writes them to its standard output: "Key=value" lines
// ended by "\n" or "\r\n". The output is bytes: a NUL is one byte like any other.
//
// The output arrives in reads of arbitrary size, so a line may be cut between two reads.
// StatusLines keeps the unfinished end of a read until the rest of its line arrives, so a
// reader only ever sees whole lines ("State=Fail" is never seen as "Sta" and "te=Fail").
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class StatusLines {
 public:
  // An unfinished line longer than this keeps only its first bytes: enough for any key and
  // for a value longer than kMaxStatusValue (which is delivered empty anyway), while a child
  // that never ends its line cannot make the buffer grow without bound.
  static constexpr size_t kMaxLineBytes = 4096;

  // Adds the bytes of one read. Returns the lines that are now complete, each with its
  // "\n", as one block ("" when the read finished no line).
  std::string Take(std::string_view bytes);

  // The unfinished last line once the output has ended ("" when the output ended with
  // "\n"). The splitter is empty afterwards.
  std::string TakeRest();

 private:
  void Keep(std::string_view piece);

  std::string pending_;
};

// The longest text value a status line delivers, in wide characters; a longer value is
// delivered as "".
inline constexpr size_t kMaxStatusValue = 771;

// Calls `handle` with each line of `text`, without its "\n" and without a "\r" before
// it (or at the end of the text). An empty last piece (text that ends with "\n") is no
// line.
void ForEachStatusLine(std::wstring_view text,
                       const std::function<void(std::wstring_view)>& handle);

// The text value of a line: `value` itself, or "" when it is longer than kMaxStatusValue.
std::wstring StatusText(std::wstring_view value);
