// One HTTP(S) file transfer through libcurl's easy interface: size probes before the
// transfer, resumption from "<save path>.part", a progress evaluation at most once a second,
// and an abort on request.
//
// The owner (the single-stream downloader) calls Start on its worker thread and retries on
// failure; the real address and the size learned by the first Start are kept, so a retry
// neither probes again nor starts from zero. The part file survives every failure and is
// removed by a successful Start (moved to the save path) or by destruction.
//
// The body is asked for and accepted only in the identity encoding; every request runs under
// the stall and redirect limits of transfer_limits.h and the TLS trust of tls_trust.h.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/curl_handles.h"

using CurlEasyHandle = platform::CurlEasyHandle;

class CurlClient {
 public:
  // Result codes of Start besides 0 and libcurl's own codes.
  static constexpr int kSizeUnknownOrSmall = -998;
  static constexpr int kNoEasyHandle = -997;
  static constexpr int kPartFileNotOpened = -996;
  // Packages under this size are never transferred.
  static constexpr double kMinimumLength = 1048576.0;

  // Called with (user pointer, average speed in bytes per second, 0.0, percent).
  using ProgressHook = void (*)(void* user, double speed, double reserved, double percent);
  // Called with (report name, reason) on the transfer's thread.
  using ReportHook = void (*)(const std::wstring& name, const std::wstring& reason);

  // Where a failed size probe is reported. The installer sets one at start-up that tells
  // analytics; without one (the fetch tool) nothing is reported.
  static void SetReportHook(ReportHook hook);

  CurlClient(std::wstring url, std::wstring savePath, void* user, ProgressHook hook = nullptr);
  ~CurlClient();
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  // Probes (unless known), then fetches the rest of the package into the part file and
  // moves it to the save path. 0 on success, a libcurl code (28 also when a probe stalled,
  // 23 for an answer that is not the package), or -996, -997, -998.
  int Start();

  // libcurl's transfer-info callback; `client` is the CurlClient. 1 aborts the transfer.
  static int ProgressCallback(void* client, curl_off_t downloadTotal, curl_off_t downloadNow,
                              curl_off_t uploadTotal, curl_off_t uploadNow);

  // A body-less request to `address` that follows redirects; the handle is returned for
  // the caller to query (null when none could be created).
  CurlEasyHandle Head(std::string address);
  // The content length a performed request saw, -1.0 when unknown or the status is not
  // 200 to 399 (then the probe failure is reported through the report hook).
  double GetDownloadFileLength(CURL* handle);
  // The content length announced for `address` (redirects not followed), -1.0 when none.
  double GetDownloadFileLength_Str(std::string address);
  // `address` after redirects; `address` itself when that cannot be learned.
  std::string GetRealUrl_Str(std::string address);

  // Makes a running Start end soon (at its next progress evaluation, probes included)
  // with libcurl's abort code. Only ever set; destruction sets it too.
  void Stop();

  // The address after redirects as handed to libcurl; "" until probed.
  const std::string& RealUrl() const { return realUrl_; }
  // The system's text for the error that kept the part file from opening (-996).
  const std::wstring& LastErrorText() const { return lastErrorText_; }

 private:
  using HeaderList = platform::CurlHeaderList;

  // The url as libcurl wants it: UTF-8, or the ANSI code page for "file:///" addresses.
  std::string LibraryAddress() const;
  std::string PartPath() const;
  // Steps 3 and 4 of Start: learn the real address and the length. 0 when both are known,
  // kSizeUnknownOrSmall, or libcurl's time-out code when a probe stalled.
  int Probe(const std::string& address);
  // The options every probe shares; the OR of their result codes.
  int SetProbeOptions(CURL* handle, const std::string& address);
  // The transfer-info callback of the probes: they only check the stop flag.
  static int AbortCheck(void* client, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  // Sets the transfer options; the OR of their result codes.
  int SetTransferOptions(FILE* partFile, curl_slist* headers);
  int Transfer();
  void ReportProbeFailure(long status);
  int Evaluate(curl_off_t downloadTotal, curl_off_t downloadNow);

  std::wstring url_;
  std::wstring savePath_;
  void* user_;
  CurlEasyHandle transfer_;
  ProgressHook hook_;
  double knownLength_ = -1.0;
  int64_t resumeOffset_ = -1;
  int64_t lastReportTime_ = 0;
  std::atomic<bool> stop_{false};
  std::wstring lastErrorText_;
  std::string realUrl_;
  int probeCode_ = 0;  // libcurl's code of the last probe's request
};
