// The inner state of the ranged downloader (CMTCurlDownloader), shared by the threads of its
// runs.
//
// Ownership: the downloader holds it through a shared_ptr, and so does every thread it starts
// (the control thread, the range threads, the waiter), so it lives until the last of them
// ends, whatever happens to the downloader.
//
// Threads: each group of members says which thread writes it and which lock guards it. The
// member functions are defined by job: the run gate, the node list and the progress in
// mt_download_state.cpp; the control thread in mt_curl_downloader.cpp; fetching one range in
// mt_download_fetch.cpp; resuming kept parts from their record in mt_download_resume.cpp; the
// waiter (join, checksum verdict, cleanup) in mt_download_finish.cpp. The run's mode (ranges,
// one stream, or abandoned) is an MTRunMode.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/mt_curl_downloader.h"
#include "download/mt_run_mode.h"
#include "download/package_digest.h"
#include "download/part_file.h"
#include "download/response_check.h"
#include "download/resume_record.h"
#include "download/trust_failure.h"
#include "utils/text.h"

namespace MTDownload {

inline constexpr unsigned kUtf8CodePage = 65001;
inline constexpr unsigned kAnsiCodePage = 0;
inline constexpr curl_off_t kRangeUnit = 10485760;  // a package under two of these is one range
inline constexpr curl_off_t kMinFileLength = 256;   // smaller answers are not the package
inline constexpr int kPartFileError = -2;           // status of a part file that could not be used
inline constexpr wchar_t kLibCurl[] = L"LibCurl";

std::string LibraryAddress(const std::wstring& url);
// The address libcurl is at (after the redirects followed so far); "" when unknown.
std::string EffectiveUrl(CURL* curl);
// A part opened for appending (kept or new, see PartFile) and locked for as long as the stream
// is open, against a writer of an earlier downloader; `size` gets its size. Null when it cannot
// be opened or locked.
PartFile::Stream OpenLocked(const std::string& path, bool keep, curl_off_t& size);
bool PartExists(const std::string& path);

}  // namespace MTDownload

// What the run's threads share (see the top of this file).
struct CMTCurlDownloader::State : std::enable_shared_from_this<State> {
  State(StageCallback callback, std::wstring url, std::wstring savePath, bool httpLibraryReady)
      : gate(std::move(callback)),
        url(std::move(url)),
        savePath(std::move(savePath)),
        ansiSavePath(Utils::ToNarrow(this->savePath, MTDownload::kAnsiCodePage)),
        address(MTDownload::LibraryAddress(this->url)),
        record(ansiSavePath),
        httpLibraryReady(httpLibraryReady) {}

  // The waiter joins every range thread before it lets go of the state, so none is left here;
  // should one be, it is the thread destroying the state, which cannot join itself.
  ~State() {
    for (std::thread& thread : rangeThreads) {
      if (thread.joinable())
        thread.detach();
    }
  }

  // The control thread (mt_curl_downloader.cpp): cuts the ranges and launches their threads and
  // the waiter.
  void Start_Down();
  void MakeProbeNode();
  void LaunchParts();
  bool LaunchPart(DownloadPartNode& node);
  void LaunchWaiter();

  // Resuming (mt_download_resume.cpp). AdoptKeptParts at construction takes over the parts an
  // earlier process left with a record, or deletes them; the nodes of a known size are made by
  // the control thread (range 1 of a fresh run by range 0's thread), around the kept bytes;
  // the range threads check that an answer is still the kept entity.
  void AdoptKeptParts();
  void MakeNodes();
  std::unique_ptr<DownloadPartNode> MakeNode(size_t index, curl_off_t first, curl_off_t end);
  void HashKeptFirstPart(const DownloadPartNode& node);
  void StoreRecord(const ResponseCheck::Answer& answer);
  bool AcceptsRange(DownloadPartNode& node, const ResponseCheck::Answer& answer);

  // Fetching one range, on its range thread (mt_download_fetch.cpp); FetchWithRetries also
  // fetches the waiter's whole file.
  void downloadThreadFun(DownloadPartNode& node);
  int FetchWithRetries(DownloadPartNode& node);
  int downloadExe(DownloadPartNode& node);
  bool Accepts(DownloadPartNode& node, const ResponseCheck::Answer& answer);
  bool AcceptsProbe(DownloadPartNode& node, const ResponseCheck::Answer& answer);
  void AddSecondRange(curl_off_t first, curl_off_t last);
  bool Abandoned(const DownloadPartNode& node) const;
  void FollowSecondRange();

  // Finishing, on the waiter (mt_download_finish.cpp).
  void waitForFinishThreadFun();
  bool WaitForParts();
  void FinishJoined();
  void FinishFailed(int status);
  void FinishProbeFailed();
  // Tells the owner of the run's trust failure, if any, before its final failure.
  void ReportTrustFailure();
  int FetchWhole();
  bool FinishDigest();
  bool JoinParts();

  // Used by every job (mt_download_state.cpp).
  // A run lasts from start() to the moment before its final report; start() refuses to
  // begin another one meanwhile.
  bool BeginRun();
  void EndRun();

  std::string PartPath(size_t index) const { return ansiSavePath + "_" + std::to_string(index); }
  // Deletes both parts and the record that names their entity.
  void DeleteParts();
  void ClearNodes(curl_off_t finished = 0);
  DownloadPartNode* Node(size_t index);
  DownloadProgress Snapshot();
  double LastPercent();
  void SetLastPercent(double percent);
  // The progress callback of every transfer.
  int ReportProgress();
  static int ProgressThunk(void* state, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  ReportGate gate;
  const std::wstring url;
  const std::wstring savePath;
  const std::string ansiSavePath;
  const std::string address;  // the url as handed to libcurl
  const ResumeRecord record;
  const bool httpLibraryReady;  // false: every run fails at once

  // Kept across runs, so the address and the size are learnt once per object. Written before
  // any range thread starts, or by range 0's thread before range 1 starts.
  std::string realUrl;
  std::atomic<curl_off_t> fileLength{-1};
  std::string expectedMd5;  // the checksum segment of the final address (MD5 or SHA-256)
  // The entity the parts on disk belong to, when its record is stored: every range request
  // then carries If-Range, and the parts outlive the downloader.
  std::optional<ResumeRecord::Entity> resumeEntity;

  // The package digest: range 0 (or the whole stream) as it is written, then range 1.
  Utils::PackageDigest digest{Utils::DigestKind::kNone};
  curl_off_t hashedOfSecond = 0;  // bytes of part 1 in the digest

  // Built by the control thread (range 1 by range 0's thread) before their threads start;
  // each node is then touched only by its range thread (`received` and `running` excepted)
  // until the waiter takes over. The vector itself changes under `nodesMutex`.
  std::mutex nodesMutex;
  std::vector<std::unique_ptr<DownloadPartNode>> nodes;
  curl_off_t finishedBytes = 0;  // what Progress() tells once the nodes are gone

  // The once-a-second progress evaluation, shared by both ranges.
  std::mutex progressMutex;
  double lastPercent = 0.0;
  std::time_t lastProgressTime = 0;

  // The range threads still running; the waiter sleeps until it is 0, then joins them.
  std::mutex partsMutex;
  std::condition_variable partsEnded;
  int runningParts = 0;
  std::vector<std::thread> rangeThreads;

  bool retried = false;  // waiter only; runs follow one another
  // The run's last request refused for want of trust; any range thread sets it.
  std::mutex trustMutex;
  TrustFailureNote trustFailure;
  std::atomic<bool> stop{false};
  // How the run fetches its bytes: the ranges, one stream, or neither any more (MTRunMode).
  MTRunMode mode;

  std::mutex runMutex;
  bool inRun = false;
};
