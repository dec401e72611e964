// Judges the answer of a libcurl transfer from its headers, before any byte of its body is
// handed to the write callback. The owner says what it accepts; an answer it refuses ends
// the transfer at once with libcurl's write error (23), and Refused() tells why it ended.
//
// Interim answers (1xx) and redirects that libcurl follows (3xx with a Location) are not
// judged; neither are error statuses (400 and up), which CURLOPT_FAILONERROR ends.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class ResponseCheck {
 public:
  // What the headers of one answer said.
  struct Answer {
    long status = 0;
    std::string contentRange;     // the Content-Range value, "" when absent
    std::string contentEncoding;  // the Content-Encoding value, "" when absent
    bool hasLocation = false;
    long long contentLength = -1;  // the Content-Length value, -1 when absent or unreadable
    std::string etag;              // the ETag value, quotes included; "" when absent
    std::string lastModified;      // the Last-Modified value, "" when absent
  };
  // A Content-Range value "bytes FIRST-LAST/TOTAL"; total -1 when the server sent "*".
  struct ContentRange {
    long long first = 0;
    long long last = 0;
    long long total = -1;
  };
  using Judge = std::function<bool(const Answer&)>;

  explicit ResponseCheck(Judge judge) : judge_(std::move(judge)) {}

  // Sets CURLOPT_HEADERFUNCTION and CURLOPT_HEADERDATA; the OR of their codes. Clears what
  // an earlier attempt saw.
  int Attach(CURL* handle);

  bool Refused() const { return refused_; }

  // The parts of a Content-Range value; std::nullopt when it is not one.
  static std::optional<ContentRange> ParseContentRange(std::string_view value);
  // True for "bytes FIRST-LAST/TOTAL" (TOTAL may be "*"), spaces allowed around the parts.
  static bool IsContentRange(std::string_view value, long long first, long long last,
                             long long total);
  // True for no encoding or "identity".
  static bool IsIdentity(std::string_view encoding);

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* check);
  // False to end the transfer.
  bool Take(std::string_view line);

  Judge judge_;
  Answer answer_;
  bool refused_ = false;
};
