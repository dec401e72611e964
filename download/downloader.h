// The interface every package downloader offers, and the codes of its reports.
//
// A downloader is created with (callback, url, save path) and started with `start`; from
// then on it reports on threads of its own: DL_CODE_START first, then progress, and last
// exactly one of DL_CODE_SUCCESS, DL_CODE_FAIL or DL_CODE_RETRY. After DL_CODE_RETRY the
// owner calls `start` again on the same object.
#pragma once

#include <functional>
#include <string>

// (code, value, text): the one way downloaders, runners and the pipeline report.
using StageCallback = std::function<void(int code, double value, const std::wstring& text)>;

enum DownloadCode : int {
  DL_CODE_START = 1001,     // value 1.0
  DL_CODE_PROGRESS = 1002,  // value: fraction done, 0.0 to 1.0
  DL_CODE_SUCCESS = 1003,   // text: "LibCurl" or "URLDownloadToFile"
  DL_CODE_FAIL = 1004,      // value: the last error code
  DL_CODE_RETRY = 1005,     // value: the last error code; 0.0 after a checksum mismatch
  DL_CODE_NOTICE = 1006,    // text: an integrity-check notice; another report follows
};

class CDownloader {
 public:
  virtual ~CDownloader() = default;
  virtual void start() = 0;
};
