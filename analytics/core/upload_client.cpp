/*
 * Sends an encoded analytics batch to the collector as a form POST through libcurl and reports
 * whether the reply was 200. Upload encodes the text and calls Post, which turns any exception
 * from Perform into a Response with status -1. Perform builds the request and fills the Response
 * through the body and header callbacks. Each Upload writes its outcome to one mutex-guarded flag
 * that all clients in the process share, and the static LastUploadSucceeded reads that flag.
 */
#include "analytics/core/upload_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "analytics/core/upload_encoding.h"
#include "platform/curl_handles.h"
#include "platform/debug_output.h"
#include "platform/tls_trust.h"

namespace analytics_core {
namespace {

std::mutex lastUploadMutex;
bool lastUploadSucceeded = false;

void SetLastUploadSucceeded(bool succeeded) {
  std::lock_guard lock(lastUploadMutex);
  lastUploadSucceeded = succeeded;
}

// Strips spaces, tabs, CR and LF from both ends, and all-blank text gives an empty view; a header
// line "Host : x" with its CRLF ends up as name "Host" and value "x".
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Each call appends one piece of the reply, and returning the full byte count tells libcurl the
// piece was taken.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Runs once per header line, including the status line and the closing blank line. The status line
// therefore becomes a key of its own, the blank line trims to nothing and is skipped, and a
// repeated header name keeps only its last value.
size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
  auto& headers = *static_cast<UploadClient::Headers*>(user);
  const std::string_view line(data, size * count);
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    const std::string_view name = Trim(line);
    if (!name.empty())
      headers[std::string(name)] = "present";
  } else {
    headers[std::string(Trim(line.substr(0, colon)))] = std::string(Trim(line.substr(colon + 1)));
  }
  return size * count;
}

}  // namespace

bool UploadClient::Upload(std::string_view text, const Headers& headers) const {
  bool succeeded = false;
  if (std::optional<std::string> body = EncodeUploadBody(text)) {
    const Response response = Post(*body, headers);
    succeeded = response.status == 200;
    if (!succeeded) {
      platform::WriteDebugOutput("[analytics] KtAnalytics SDK send failed");
      platform::WriteDebugOutput("KtAnalytics SDK send failed: " + response.body);
    }
  }
  SetLastUploadSucceeded(succeeded);
  return succeeded;
}

bool UploadClient::LastUploadSucceeded() {
  std::lock_guard lock(lastUploadMutex);
  return lastUploadSucceeded;
}

UploadClient::Response UploadClient::Post(const std::string& body, const Headers& headers) const {
  try {
    return Perform(body, headers);
  } catch (const std::exception& error) {
    platform::WriteDebugOutput(error.what());
    return {-1, error.what(), {}};
  }
}

UploadClient::Response UploadClient::Perform(const std::string& body,
                                             const Headers& headers) const {
  platform::CurlEasyHandle handle(curl_easy_init());
  if (!handle)
    throw std::runtime_error("Couldn't initialize curl handle");
  platform::CurlHeaderList headerList;
  for (const auto& [name, value] : headers) {
    curl_slist* extended = curl_slist_append(headerList.get(), (name + ": " + value).c_str());
    if (!extended)
      throw std::runtime_error("Couldn't build the request headers");
    // On success curl_slist_append returns the head of the grown list, which still holds the old
    // nodes; releasing before the reset keeps those nodes from being freed while the list still
    // uses them.
    headerList.release();
    headerList.reset(extended);
  }
  Response response;
  char errorText[CURL_ERROR_SIZE] = {};
  CURL* curl = handle.get();
  // Certificate and host checks stay on (libcurl's default): the batches carry user ids.
  curl_easy_setopt(curl, CURLOPT_URL, serverUrl_.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl reads this buffer without copying it, so body must stay alive until curl_easy_perform
  // returns; the explicit size spares a strlen.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Redirects are not followed, so a 3xx reply comes back as its own status and Upload counts it
  // as a failure.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);
  platform::ApplyTlsTrust(curl);
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    response.status = -1;
    response.body = errorText[0] ? errorText : curl_easy_strerror(code);
    return response;
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace analytics_core
