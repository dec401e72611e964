// Posts encoded batches to the collector. The outcome of the last upload is kept
// process-wide, so the tracker can decide whether the next upload may block its caller.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace analytics_core {

class UploadClient {
 public:
  static constexpr const char* kUserAgent = "KtAnalytics CPP SDK 0.9";
  static constexpr long kTimeoutSeconds = 3;

  using Headers = std::map<std::string, std::string>;

  struct Response {
    long status = -1;  // the HTTP status, -1 when the transfer failed
    std::string body;  // the response body, or what went wrong
    Headers headers;   // response header lines; a line without ":" maps to "present"
  };

  explicit UploadClient(std::string serverUrl) : serverUrl_(std::move(serverUrl)) {}

  // Encodes `text` (a JSON array of records) and posts it with `headers`. True only when
  // the collector answered 200; a failure is written to standard error.
  bool Upload(std::string_view text, const Headers& headers) const;

  // Whether the last Upload of this process succeeded; false before the first.
  static bool LastUploadSucceeded();

 private:
  // Never throws: a failure gives status -1 and its text as the body.
  Response Post(const std::string& body, const Headers& headers) const;
  Response Perform(const std::string& body, const Headers& headers) const;

  const std::string serverUrl_;
};

}  // namespace analytics_core
