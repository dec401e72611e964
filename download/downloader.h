// The interface every package downloader offers (its reports: utils/stage_reporting.h).
//
// A downloader is created with (callback, url, save path) and started with `start`; from
// then on it reports on threads of its own: DL_CODE_START first, then progress, and last
// exactly one of DL_CODE_SUCCESS, DL_CODE_FAIL or DL_CODE_RETRY. After DL_CODE_RETRY the
// owner calls `start` again on the same object.
#pragma once

#include "utils/stage_reporting.h"

class CDownloader {
 public:
  virtual ~CDownloader() = default;
  virtual void start() = 0;
};
