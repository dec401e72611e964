// The interface every package downloader offers (its reports: utils/stage_reporting.h).
//
// A downloader is created with (callback, url, save path) and started with `start`; from
// then on it reports on threads of its own: DL_CODE_START first, then progress, and last
// exactly one of DL_CODE_SUCCESS, DL_CODE_FAIL or DL_CODE_RETRY. After DL_CODE_RETRY the
// owner calls `start` again on the same object.
#pragma once

#include <cstdint>
#include <string>

#include "utils/stage_reporting.h"

// How far a download has come, in bytes, for a reader on any thread.
struct DownloadProgress {
  int64_t received = 0;  // bytes of the package on disk (resumed ones included)
  int64_t total = -1;    // the package's size; -1 while unknown
};

class CDownloader {
 public:
  virtual ~CDownloader() = default;
  virtual void start() = 0;
  // A snapshot of the current run; downloaders that cannot tell keep the default.
  virtual DownloadProgress Progress() const { return {}; }
  // Asked from within the DL_CODE_SUCCESS report, on the thread that makes it:
  // The package's address after redirects; "" when the downloader does not learn it.
  virtual std::string FinalUrl() const { return ""; }
  // The BLAKE2b-512 (lower-case hexadecimal) of the package, computed while it arrived when
  // the downloader was asked to; "" otherwise.
  virtual std::string StreamedPrehash() const { return ""; }
};
