/*
 * Reads each response header line libcurl hands over and collects the fields of the current answer
 * in answer_. At the blank line that ends a final answer's headers, it asks the owner's judge
 * whether to accept that answer. A refusal sets refused_ and makes the header callback return 0,
 * which libcurl treats as a write error, ending the transfer. Attach must be called on a handle
 * before each transfer, both to wire the callback to this object and to clear what an earlier
 * attempt saw.
 */
#include "download/response_check.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "utils/text.h"

namespace {

using Utils::Trim;

// ASCII case-insensitive equality; strings of different lengths are never equal.
bool SameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The decimal number that `text` is, whole; false otherwise.
bool Number(std::string_view text, long long& value) {
  text = Trim(text);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The trimmed text must be non-empty and consumed whole; e.g. " 42 " gives 42, while "42x" and
  // "" fail.
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The status of a status line ("HTTP/1.1 206 Partial Content", "HTTP/2 200"); 0 otherwise.
long StatusOf(std::string_view line) {
  if (line.substr(0, 5) != "HTTP/")
    return 0;
  // For "HTTP/2 200" the first space is at 6 and the rest, "200", has no space, so all of it is
  // read as 200; a non-numeric code gives 0.
  const size_t space = line.find(' ');
  if (space == std::string_view::npos)
    return 0;
  std::string_view rest = line.substr(space + 1);
  long long status = 0;
  return Number(rest.substr(0, rest.find(' ')), status) ? static_cast<long>(status) : 0;
}

}  // namespace

int ResponseCheck::Attach(CURL* handle) {
  answer_ = {};
  refused_ = false;
  // Bitwise OR of the two CURLcode results, nonzero when either option failed.
  return curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &ResponseCheck::OnHeader) |
         curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
}

size_t ResponseCheck::OnHeader(char* data, size_t size, size_t count, void* check) {
  const size_t bytes = size * count;
  // Returning anything other than the byte count makes libcurl abort the transfer.
  return static_cast<ResponseCheck*>(check)->Take(std::string_view(data, bytes)) ? bytes : 0;
}

bool ResponseCheck::Take(std::string_view line) {
  if (const long status = StatusOf(line)) {
    answer_ = {};  // a new answer: after a redirect or an interim one
    answer_.status = status;
    return true;
  }
  // A non-blank line without a colon is ignored; names match in any case, only the listed fields
  // are kept, and a repeated field replaces the earlier value.
  if (!Trim(line).empty()) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
      return true;
    const std::string_view name = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (SameLetters(name, "Content-Range"))
      answer_.contentRange = value;
    else if (SameLetters(name, "Content-Encoding"))
      answer_.contentEncoding = value;
    else if (SameLetters(name, "Location"))
      answer_.hasLocation = true;
    else if (SameLetters(name, "ETag"))
      answer_.etag = value;
    else if (SameLetters(name, "Last-Modified"))
      answer_.lastModified = value;
    else if (SameLetters(name, "Content-Length") && !Number(value, answer_.contentLength))
      answer_.contentLength = -1;
    return true;
  }
  // The end of one answer's headers.
  const long status = answer_.status;
  // No status line yet (status 0), 1xx, 3xx with a Location, and 400 and up are passed over, so
  // only 2xx and a 3xx without Location reach the judge.
  if (status < 200 || (status >= 300 && status < 400 && answer_.hasLocation) || status >= 400)
    return true;
  if (judge_ && !judge_(answer_)) {
    refused_ = true;
    return false;
  }
  return true;
}

std::optional<ResponseCheck::ContentRange> ResponseCheck::ParseContentRange(
    std::string_view value) {
  value = Trim(value);
  // The unit "bytes" matches in any case and must be followed by one space; e.g. "bytes
  // 100-199/1000" gives first 100, last 199 and total 1000.
  if (value.size() < 6 || !SameLetters(value.substr(0, 5), "bytes") || value[5] != ' ')
    return std::nullopt;
  value = value.substr(6);
  const size_t dash = value.find('-');
  const size_t slash = value.find('/');
  // Both separators must be present, with the slash after the dash.
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
    return std::nullopt;
  ContentRange range;
  if (!Number(value.substr(0, dash), range.first) ||
      !Number(value.substr(dash + 1, slash - dash - 1), range.last))
    return std::nullopt;
  const std::string_view sizeText = Trim(value.substr(slash + 1));
  if (sizeText != "*" && !Number(sizeText, range.total))
    return std::nullopt;
  return range;
}

bool ResponseCheck::IsContentRange(std::string_view value, long long first, long long last,
                                   long long total) {
  const std::optional<ContentRange> range = ParseContentRange(value);
  // A total of "*", stored as -1, matches any expected total.
  return range && range->first == first && range->last == last &&
         (range->total == -1 || range->total == total);
}

bool ResponseCheck::IsIdentity(std::string_view encoding) {
  encoding = Trim(encoding);
  // Surrounding space is ignored, and an empty value counts as identity.
  return encoding.empty() || SameLetters(encoding, "identity");
}
