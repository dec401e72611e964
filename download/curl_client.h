// One HTTP(S) file transfer through libcurl's easy interface into "<save path>.part":
// resumption, a progress evaluation at most once a second, an abort on request, and the
// package's digest computed as the bytes are written.
//
// The owner (the single-stream downloader) calls Start on its worker thread and retries on
// failure. One easy handle serves the client for its whole life, so every request after
// the first reuses the live connection. A fresh download costs one GET: its final answer
// (after redirects) gives the real address, the length and the entity's validators, judged
// from the headers before a byte of the body is stored. Only when that answer names no
// length are the separate probes (Head and friends) asked. The real address and the length
// learned by the first Start are kept, so a retry neither probes again nor starts from zero.
//
// A part outlives the client only when a resume record (resume_record.h) vouches for it:
// the final address names a digest and the server gave a validator. A later run resumes
// such a part with If-Range; a changed entity is taken from byte 0 in the same answer.
//
// The body is asked for and accepted only in the identity encoding; every request runs under
// the stall and redirect limits of transfer_limits.h and the TLS trust of tls_trust.h.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "download/background_digest.h"
#include "download/downloader.h"
#include "download/response_check.h"
#include "download/resume_record.h"
#include "download/trust_failure.h"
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

  // Where a failed first contact is reported. The installer sets one at start-up that tells
  // analytics; without one (the fetch tool) nothing is reported.
  static void SetReportHook(ReportHook hook);

  CurlClient(std::wstring url, std::wstring savePath, void* user, ProgressHook hook = nullptr);
  // Deletes the part unless a resume record vouches for it.
  ~CurlClient();
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  // Before the first Start of a new download: keeps a part an earlier run left when its
  // resume record can be trusted and the part is shorter than the package; otherwise the
  // part and the record go, and the download starts from zero.
  void AdoptEarlierPart();

  // Fetches the rest of the package into the part file (learning the real address and the
  // length from the first answer) and moves it to the save path. 0 on success, a libcurl
  // code (28 also when the first contact stalled, 23 for an answer that is not the
  // package), or -996, -997, -998.
  int Start();

  // libcurl's transfer-info callback; `client` is the CurlClient. 1 aborts the transfer.
  static int ProgressCallback(void* client, curl_off_t downloadTotal, curl_off_t downloadNow,
                              curl_off_t uploadTotal, curl_off_t uploadNow);

  // A body-less request to `address` that follows redirects, made with the client's own
  // handle, which is returned for the caller to query until the client's next request
  // (null when none could be created).
  CURL* Head(std::string address);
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

  // The address after redirects as handed to libcurl; "" until learned.
  const std::string& RealUrl() const { return realUrl_; }
  // The system's text for the error that kept the part file from opening (-996).
  const std::wstring& LastErrorText() const { return lastErrorText_; }
  // The digest (of the kind the real address names) of the package the last successful
  // Start put in place, computed while it arrived; "" when it could not be.
  const std::string& StreamedDigest() const { return streamedDigest_; }
  // Also computes the BLAKE2b-512 of the package as it arrives (StreamedPrehash), for the
  // publisher's signature. Before the first Start.
  void SetPrehash(bool prehash) { prehash_ = prehash; }
  // The BLAKE2b-512 in lower-case hexadecimal of the package the last successful Start put
  // in place; "" when it was not asked for or could not be computed.
  const std::string& StreamedPrehash() const { return streamedPrehash_; }
  // Whether the last Start's requests failed for want of trust, and on which host.
  const TrustFailureNote& LastTrustFailure() const { return trustFailure_; }
  // True when the last Start stored bytes beyond any the part ever held in this run.
  bool LastStartProgressed() const { return progressed_; }
  // Bytes of the package in the part and its size; safe from any thread.
  DownloadProgress Progress() const { return {received_.load(), total_.load()}; }

 private:
  using HeaderList = platform::CurlHeaderList;
  // Why the first answer was not taken, beyond the ResponseCheck's refusal.
  enum class Refusal { kNone, kNoLength, kTooSmall, kStartOver };

  // The url as libcurl wants it: UTF-8, or the ANSI code page for "file:///" addresses.
  std::string LibraryAddress() const;
  std::string SavePath() const;
  std::string PartPath() const;
  bool EnsureHandle();
  bool Known() const { return !realUrl_.empty() && knownLength_ >= kMinimumLength; }
  // The separate probes: learn the real address and the length. 0 when both are known,
  // kSizeUnknownOrSmall, or libcurl's time-out code when a probe stalled.
  int Probe(const std::string& address);
  // The options every probe shares; the OR of their result codes.
  // Resets the client's handle first.
  int SetProbeOptions(const std::string& address);
  // The transfer-info callback of the probes: they only check the stop flag.
  static int AbortCheck(void* client, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  // Sets the transfer options; the OR of their result codes.
  int SetTransferOptions(const std::string& address, curl_slist* headers);
  // Start without the rename: the probes when needed and the transfer.
  int Fetch();
  // One GET for the rest of the package; `firstContact` when it also learns the address.
  int Transfer(bool firstContact);
  // What the end of a first contact that took no answer means for Start.
  int FirstContactFailed(int result, const ResponseCheck& check);
  // Judges the final answer's headers; false refuses it before its body.
  bool Judge(const ResponseCheck::Answer& answer);
  bool TakeRange(const ResponseCheck::Answer& answer, const std::string& address);
  bool TakeWhole(const ResponseCheck::Answer& answer, const std::string& address);
  // Feeds the part's kept bytes to the digest (and the prehash) unless it already holds
  // exactly them.
  void HashKeptBytes(Utils::DigestKind kind);
  // Makes `digest` one of `kind` that holds the part's kept bytes.
  void KeepFed(std::unique_ptr<Utils::BackgroundDigest>& digest, Utils::DigestKind kind);
  void StoreRecord(const ResponseCheck::Answer& answer, const std::string& address);
  // Deletes the part and its record: the next Start begins at byte 0.
  void DiscardPart();
  static size_t OnBody(char* data, size_t size, size_t count, void* client);
  void ReportProbeFailure(long status);
  int Evaluate(curl_off_t downloadTotal, curl_off_t downloadNow);

  std::wstring url_;
  std::wstring savePath_;
  void* user_;
  ProgressHook hook_;
  CurlEasyHandle handle_;  // one for the client's life: its connection is reused
  ResumeRecord recordFile_;
  std::optional<ResumeRecord::Entity> record_;  // what the record beside the part says
  double knownLength_ = -1.0;
  int64_t resumeOffset_ = -1;  // bytes in the part when the current answer began
  int64_t partSize_ = 0;       // bytes in the part now (as handed to the file)
  int64_t bestPartSize_ = 0;   // the most the part held in this run
  FILE* partFile_ = nullptr;   // open during a transfer
  bool accepted_ = false;      // the current transfer's answer is the package
  bool progressed_ = false;
  Refusal refusal_ = Refusal::kNone;
  std::unique_ptr<Utils::BackgroundDigest> digest_;
  std::string streamedDigest_;
  bool prehash_ = false;
  std::unique_ptr<Utils::BackgroundDigest> prehashDigest_;  // BLAKE2b-512, when prehash_
  std::string streamedPrehash_;
  int64_t lastReportTime_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> received_{0};
  std::atomic<int64_t> total_{-1};
  std::wstring lastErrorText_;
  std::string realUrl_;
  int probeCode_ = 0;  // libcurl's code of the last probe's request
  TrustFailureNote trustFailure_;
};
