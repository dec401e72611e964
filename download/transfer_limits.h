// The limits every transfer and probe of the curl-based downloaders runs under.
//
// Stalls: a transfer that moves less than 1 byte per second for StallSeconds() (60 s) is
// abandoned by libcurl with its time-out code (28). This covers a server that accepts the
// connection and never answers as well as one that trickles a byte every few seconds. The
// ranges of the multi-connection downloader keep their own 5 seconds. The limit is
// process-wide so that tests can lower it (SetStallSeconds) and meet a stalled server
// without waiting a minute; the installer never changes it.
//
// Redirects: followed, at most kMaxRedirects in a row (libcurl's code 47 beyond).
#pragma once

#include <curl/curl.h>

#include <chrono>

namespace Utils {

inline constexpr long kDefaultStallSeconds = 60;
inline constexpr long kMaxRedirects = 10;

// Retries of a request that failed: each failed attempt that brought nothing costs
// kFailedAttemptCost of the budget (a partial file costs 1), with kRetryPause between.
inline constexpr int kRetryBudget = 12;
inline constexpr int kFailedAttemptCost = 2;
inline constexpr auto kRetryPause = std::chrono::milliseconds(500);

long StallSeconds();
void SetStallSeconds(long seconds);

// CURLOPT_LOW_SPEED_LIMIT 1 and CURLOPT_LOW_SPEED_TIME StallSeconds(); the OR of the codes.
int ApplyStallLimit(CURL* handle);

// CURLOPT_FOLLOWLOCATION 1 and CURLOPT_MAXREDIRS kMaxRedirects; the OR of the codes.
int FollowRedirects(CURL* handle);

}  // namespace Utils
