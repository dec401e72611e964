// The multi-connection downloader (download type 3): the file is cut into at most two byte
// ranges fetched in parallel into the part files "<save path>_0" and "<save path>_1", the parts
// are joined into the package, and the package is checked against the MD5 or SHA-256 carried
// in the final address.
//
// A fresh run asks for "bytes=0-" and learns the final address, the size and the validators
// from that answer's headers; under 20 MiB the same transfer is the whole download, from
// 20 MiB on range 0 stops at half and range 1 starts at once on its own connection. The digest
// is computed as range 0 arrives, then over range 1 as it grows, and the parts are joined in
// the kernel.
//
// When the final address names a digest and the server gave a validator, the run stores it
// beside the package ("<save path>.resume"), and the parts outlive the process: a later
// downloader for the same path resumes them with If-Range, and starts from zero (once) when
// the server no longer has the same entity. The digest still decides at the end.
//
// A range answer is taken only when it is 206 with the Content-Range asked for (judged from
// the headers, before a byte is stored). Otherwise the ranges of that run are abandoned and
// the waiter fetches the whole file over one connection instead, with the same checks and
// reports (a first answer of 200 simply goes on as that one stream). A complete range is never
// asked for again, and a run that ends with the final DL_CODE_FAIL leaves no part behind.
//
// Threads of one run: the control thread "ABDEF" (cutting, launching), one thread per range
// still to fetch (joined by the waiter), and one detached waiter that joins the parts and makes
// the final report. The range and waiter threads keep the downloader's inner state alive, so
// destroying the downloader while they run is safe: it closes the report gate and raises a
// stop flag that aborts running transfers and ends the retry loops.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "download/download_options.h"
#include "download/downloader.h"
#include "download/package_digest.h"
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
    curl_off_t firstOffset = 0;  // absolute offset of the range's first byte
    // The first request of a fresh run: open-ended, its answer tells the size and the address.
    bool probe = false;
    std::string ifRange;                     // sent as If-Range with the range; "" for none
    Utils::PackageDigest* digest = nullptr;  // fed with every byte written, when set
    std::atomic<bool> running{false};        // its range thread has not ended yet
    // The whole file over one connection, without a Range header: the fallback for a server
    // that does not answer ranges as asked.
    bool whole = false;
  };

  CMTCurlDownloader(StageCallback callback, std::wstring url, std::wstring savePath,
                    const DownloadOptions& options);
  CMTCurlDownloader(const CMTCurlDownloader&) = delete;
  CMTCurlDownloader& operator=(const CMTCurlDownloader&) = delete;
  ~CMTCurlDownloader() override;

  // Starts one run on a new control thread and returns at once. Called again after
  // DL_CODE_RETRY, also from inside that report; a call while a run is still going is ignored.
  void start() override;
  // The bytes of the current run's parts on disk (resumed ones included) and the size.
  DownloadProgress Progress() const override;
  // The address the current run's first answer came from (from within its reports).
  std::string FinalUrl() const override;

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
