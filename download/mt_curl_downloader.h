// The multi-connection downloader (download type 3): one body-less probe learns the final
// address and the size, the file is cut into at most two byte ranges fetched in parallel into
// the part files "<save path>_0" and "<save path>_1", the parts are joined into the package,
// and the package is checked against the MD5 carried in the final address.
//
// A range answer is taken only when it is 206 with the Content-Range asked for (judged from
// the headers, before a byte is stored). Otherwise the ranges of that run are abandoned and
// the waiter fetches the whole file over one connection instead, with the same checks and
// reports. A complete range is never asked for again, and a run that ends with the final
// DL_CODE_FAIL leaves no part behind.
//
// Threads of one run: the control thread "ABDEF" (probe, cutting, launching), one detached
// thread per range still to fetch, and one detached waiter that joins the parts and makes the
// final report. The detached threads keep the downloader's inner state alive, so destroying
// the downloader while they run is safe: it closes the report gate and raises a stop flag that
// aborts running transfers and ends the retry loops.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "download/downloader.h"
#include "download/part_file.h"
#include "platform/curl_handles.h"
#include "utils/thread.h"

class CMTCurlDownloader : public CDownloader {
 public:
  // One byte range of the package and its part file.
  struct DownloadPartNode {
    PartFile::Stream file;       // the part file, open for appending; null once closed
    curl_off_t nextOffset = 0;   // absolute offset of the next byte to fetch
    curl_off_t lastOffset = -1;  // absolute offset of the range's last byte
    platform::CurlEasyHandle handle;
    std::string url;       // the real URL
    std::string partPath;  // in the ANSI code page
    // 0 nothing (more) to fetch, -1 to fetch, -2 part file not opened; after an attempt,
    // libcurl's result code.
    int status = -1;
    // Bytes of this range on disk. Read by the progress reporter of the other range too.
    std::atomic<curl_off_t> received{0};
    // The whole file over one connection, without a Range header: the fallback for a server
    // that does not answer ranges as asked.
    bool whole = false;
  };

  CMTCurlDownloader(StageCallback callback, std::wstring url, std::wstring savePath);
  CMTCurlDownloader(const CMTCurlDownloader&) = delete;
  CMTCurlDownloader& operator=(const CMTCurlDownloader&) = delete;
  ~CMTCurlDownloader() override;

  // Starts one run on a new control thread and returns at once. Called again after
  // DL_CODE_RETRY, also from inside that report; a call while a run is still going is ignored.
  void start() override;

  // The libcurl write callback of a range (`userdata` is its DownloadPartNode): appends at most
  // what the range still lacks and returns the count written, so a chunk that runs past the
  // range ends the transfer with libcurl's write error.
  static size_t WritePart(char* data, size_t size, size_t count, void* userdata);

 private:
  struct State;

  std::shared_ptr<State> state_;
  std::mutex threadMutex_;  // guards control_
  std::unique_ptr<Utils::Thread> control_;
};
