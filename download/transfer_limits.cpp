/*
 * Keeps the process-wide stall time in an atomic and applies it, and the redirect cap, to a curl
 * handle. Each helper returns the OR of its setopt codes, so 0 means every option was taken.
 */
#include "download/transfer_limits.h"

#include <atomic>

namespace Utils {
namespace {

std::atomic<long> stallSeconds{kDefaultStallSeconds};

}  // namespace

long StallSeconds() {
  return stallSeconds.load();
}

void SetStallSeconds(long seconds) {
  stallSeconds = seconds;
}

int ApplyStallLimit(CURL* handle) {
  return curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L) |
         curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, StallSeconds());
}

int FollowRedirects(CURL* handle) {
  return curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) |
         curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
}

}  // namespace Utils
