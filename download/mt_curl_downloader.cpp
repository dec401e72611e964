// Index: the control thread (Start_Down, cutting the ranges and launching their threads and
// the waiter) and the downloader object itself. The inner state they share, and the jobs of
// the other threads, are in the files named at the top of mt_download_state.h.
#include "download/mt_curl_downloader.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <system_error>
#include <thread>

#include "download/mt_download_state.h"
#include "utils/debug_log.h"

namespace {

constexpr curl_off_t kOpenEnded = std::numeric_limits<curl_off_t>::max();
constexpr auto kLaunchPause = std::chrono::milliseconds(100);

}  // namespace

using MTDownload::kLibCurl;
using MTDownload::kMinFileLength;
using MTDownload::kPartFileError;
using MTDownload::OpenLocked;

// ---- Control thread ---------------------------------------------------------------------

void CMTCurlDownloader::State::Start_Down() {
  gate.Report(DL_CODE_START, 1.0, L"");
  KT_LOG(L"CMTCurlDownloader::Start_Down", __LINE__, L"start download\r\n");
  std::remove(ansiSavePath.c_str());
  // A run that had made progress keeps its parts, so this one resumes them; so do parts whose
  // entity is on record.
  if (LastPercent() == 0.0 && !resumeEntity)
    DeleteParts();
  {
    std::lock_guard lock(trustMutex);
    trustFailure = {};
  }
  if (!httpLibraryReady) {
    EndRun();
    gate.Report(DL_CODE_FAIL, 0.0, kLibCurl);
    return;
  }
  mode.Begin();
  if (fileLength >= kMinFileLength)
    MakeNodes();
  else
    MakeProbeNode();
  if (stop) {
    ClearNodes();
    EndRun();
    return;
  }
  LaunchParts();
  LaunchWaiter();
}

// Range 0 of a package whose size is not known yet: asked for open-ended, its answer decides
// the rest (AcceptsProbe).
void CMTCurlDownloader::State::MakeProbeNode() {
  realUrl.clear();
  expectedMd5.clear();
  fileLength = 0;
  digest = Utils::PackageDigest(Utils::DigestKind::kNone);
  hashedOfSecond = 0;
  auto node = std::make_unique<DownloadPartNode>();
  node->probe = true;
  node->lastOffset = kOpenEnded;
  node->partPath = PartPath(0);
  node->handle.reset(curl_easy_init());
  node->url = address;
  node->digest = &digest;
  curl_off_t size = 0;
  node->file = OpenLocked(node->partPath, false, size);
  node->status = node->file && node->handle ? -1 : kPartFileError;
  std::lock_guard lock(nodesMutex);
  nodes.clear();
  nodes.push_back(std::move(node));
}

void CMTCurlDownloader::State::LaunchParts() {
  std::vector<DownloadPartNode*> toFetch;
  {
    std::lock_guard lock(nodesMutex);
    for (auto& node : nodes) {
      if (node->status == -1)
        toFetch.push_back(node.get());
    }
  }
  // Running from now on, so range 0's thread does not take range 1 for ended during the pause.
  for (DownloadPartNode* node : toFetch)
    node->running = true;
  bool first = true;
  for (DownloadPartNode* node : toFetch) {
    if (stop || mode.RangesAbandoned()) {
      node->running = false;
      continue;
    }
    if (!first)
      std::this_thread::sleep_for(kLaunchPause);
    first = false;
    LaunchPart(*node);
  }
}

bool CMTCurlDownloader::State::LaunchPart(DownloadPartNode& node) {
  // Under the lock, so the waiter cannot see the range end before its thread is listed.
  std::lock_guard lock(partsMutex);
  ++runningParts;
  node.running = true;
  try {
    rangeThreads.emplace_back(
        [self = shared_from_this(), part = &node] { self->downloadThreadFun(*part); });
    return true;
  } catch (const std::system_error&) {
    // The range stays "to fetch" (-1), so the waiter counts it as failed.
    node.running = false;
    --runningParts;
    partsEnded.notify_all();
    return false;
  }
}

void CMTCurlDownloader::State::LaunchWaiter() {
  try {
    std::thread([self = shared_from_this()] { self->waitForFinishThreadFun(); }).detach();
  } catch (const std::system_error&) {
    waitForFinishThreadFun();  // no thread to spare: wait here, the run still ends with a report
  }
}

// ---- The downloader --------------------------------------------------------------------

CMTCurlDownloader::CMTCurlDownloader(StageCallback callback, std::wstring url,
                                     std::wstring savePath, const DownloadOptions& options)
    : state_(std::make_shared<State>(std::move(callback), std::move(url), std::move(savePath),
                                     options.httpLibraryReady)) {
  std::remove(state_->ansiSavePath.c_str());
  state_->AdoptKeptParts();
}

CMTCurlDownloader::~CMTCurlDownloader() {
  // First the gate (waits for a report in progress), then the flag that ends the transfers;
  // the range and waiter threads hold the state and finish on their own.
  state_->gate.Close();
  state_->stop = true;
  std::lock_guard lock(threadMutex_);
  control_.reset();  // waits for the control thread, unless destroyed from its own report
}

DownloadProgress CMTCurlDownloader::Progress() const {
  return state_->Snapshot();
}

std::string CMTCurlDownloader::FinalUrl() const {
  return state_->realUrl;
}

void CMTCurlDownloader::start() {
  std::lock_guard lock(threadMutex_);
  if (!state_->BeginRun()) {
    KT_LOG(L"CMTCurlDownloader::start", __LINE__, L"a run is still going\r\n");
    return;
  }
  control_.reset();  // the previous run's control thread, or let go when called on it
  control_ = std::make_unique<Utils::Thread>(
      [state = state_](void*) {
        state->Start_Down();
        return 0;
      },
      nullptr, L"ABDEF");
  if (control_->ThreadId() == -1) {
    KT_LOG(L"CMTCurlDownloader::start", __LINE__, L"no control thread\r\n");
    state_->EndRun();
    return;
  }
  control_->Resume();
}
