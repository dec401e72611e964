// The error of a tracking call: a check of the tracker failed. Thrown only inside the
// tracker; KtTrackerWrapper catches every one, so analytics never breaks its caller.
#pragma once

#include <exception>
#include <string>

namespace keltori::tracking {

class KtException : public std::exception {
 public:
  KtException(std::string message, std::string file, std::string function, int line);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  const std::string& file() const { return file_; }
  // The tracker operation that refused: "init", "trackClick", "toString", ...
  const std::string& function() const { return function_; }
  int line() const { return line_; }
  // Two codes kept for callers that read them; this tracker never sets them.
  int errorCode() const { return -1; }
  int systemCode() const { return -1; }

 private:
  std::string message_;
  std::string file_;
  std::string function_;
  int line_;
};

}  // namespace keltori::tracking

// Throws a KtException naming this source file and line.
#define KT_THROW(function, message) \
  throw ::keltori::tracking::KtException((message), __FILE__, (function), __LINE__)
