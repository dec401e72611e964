#include "download/curl_downloader.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "download/checksum.h"
#include "download/curl_client.h"
#include "download/transfer_limits.h"
#include "platform/text_encoding.h"
#include "utils/debug_log.h"
#include "utils/text.h"
#include "utils/thread.h"

namespace {

using Utils::kRetryBudget;
using Utils::kRetryPause;
constexpr int kPartialFileCode = 18;  // libcurl's CURLE_PARTIAL_FILE: costs less
const wchar_t kLibCurl[] = L"LibCurl";

}  // namespace

// What the control threads use. It outlives the downloader while a thread still runs, so a
// thread never touches a destroyed object.
struct CCurlDownloader::Shared {
  Shared(StageCallback callback, std::wstring url, std::wstring savePath)
      : gate(std::move(callback)),
        savePath(std::move(savePath)),
        url(std::move(url)),
        client(this->url, this->savePath, this, &CCurlDownloader::ForwardProgress) {}

  void RequestStop() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    woken.notify_all();
    client.Stop();
  }

  bool Stopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }

  // Sleeps `pause`; true when the stop came first.
  bool PauseOrStop(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex);
    return woken.wait_for(lock, pause, [this] { return stopping; });
  }

  ReportGate gate;
  const std::wstring savePath;
  const std::wstring url;
  CurlClient client;
  bool retried = false;  // touched by one run at a time

  std::mutex mutex;
  std::condition_variable woken;
  bool stopping = false;
};

CCurlDownloader::CCurlDownloader(StageCallback callback, std::wstring url, std::wstring savePath,
                                 bool prehash)
    : shared_(std::make_shared<Shared>(std::move(callback), std::move(url), std::move(savePath))) {
  shared_->client.SetPrehash(prehash);
  // A new downloader resumes an older one's part only when its record vouches for it.
  shared_->client.AdoptEarlierPart();
}

DownloadProgress CCurlDownloader::Progress() const {
  return shared_->client.Progress();
}

std::string CCurlDownloader::FinalUrl() const {
  return shared_->client.RealUrl();
}

std::string CCurlDownloader::StreamedPrehash() const {
  return shared_->client.StreamedPrehash();
}

CCurlDownloader::~CCurlDownloader() {
  shared_->gate.Close();
  shared_->RequestStop();
  current_.reset();  // waits for the run, unless destroyed from its own callback
}

void CCurlDownloader::start() {
  current_.reset();  // waits for the previous run, unless this is its retry restart
  // The run may call start() again from its own reports, so it is let go only once
  // current_ names it.
  current_ = std::make_unique<Utils::Thread>(
      [shared = shared_](void*) {
        RunControl(*shared);
        return 0;
      },
      nullptr, L"ABDEF");
  current_->Resume();
}

void CCurlDownloader::RunControl(Shared& shared) {
  shared.gate.Report(DL_CODE_START, 1.0, L"");
  if (shared.savePath.empty()) {
    shared.gate.Report(DL_CODE_FAIL, 1.0, L"");
    return;  // nothing could be saved: this run is over
  }
  int code = shared.client.Start();
  int budget = kRetryBudget;
  while (code != 0) {
    if (shared.Stopping())
      return;  // destroyed: nobody is listening any more
    // An attempt that brought new bytes costs nothing but the pause.
    if (!shared.client.LastStartProgressed())
      budget -= code == kPartialFileCode ? 1 : Utils::kFailedAttemptCost;
    if (budget <= 0) {
      shared.client.LastTrustFailure().Report(shared.gate);
      shared.gate.Report(DL_CODE_FAIL, code, kLibCurl);
      return;
    }
    KT_LOG(L"CCurlDownloader::dlThreadFun", __LINE__, L"CurlDownLoader Code=%d\r\n", code);
    if (shared.PauseOrStop(kRetryPause))
      return;
    code = shared.client.Start();
  }
  FinishWithChecksum(shared);
}

void CCurlDownloader::FinishWithChecksum(Shared& shared) {
  const std::string expected = Utils::GetUrlMd5(shared.client.RealUrl());
  // The digest computed while the bytes arrived; the file is read only when there is none.
  const std::string& streamed = shared.client.StreamedDigest();
  const Utils::PackageCheck check =
      streamed.empty()
          ? Utils::CheckPackage(expected, Utils::ToNarrow(shared.savePath, platform::kCodePageAnsi))
          : Utils::CheckDigest(expected, streamed);
  if (check == Utils::PackageCheck::kMismatch) {
    // The package stays where it is: the owner deletes it on failure, a retry fetches it
    // afresh (the part was moved into place and its record removed).
    shared.gate.Report(DL_CODE_NOTICE, 0.0,
                       Utils::IntegrityNotice(L"curl", Utils::DigestKindOf(expected)));
    if (shared.retried) {
      shared.gate.Report(DL_CODE_FAIL, 0.0, kLibCurl);
    } else {
      shared.retried = true;
      shared.gate.Report(DL_CODE_RETRY, 0.0, kLibCurl);
    }
    return;
  }
  if (check == Utils::PackageCheck::kNoChecksum)
    shared.gate.Report(DL_CODE_NOTICE, 0.0, L"curl获取url-md5失败");
  shared.gate.Report(DL_CODE_SUCCESS, 0.0, kLibCurl);
}

void CCurlDownloader::ForwardProgress(void* user, double speed, double, double percent) {
  if (speed > 0 && percent <= 100)
    static_cast<Shared*>(user)->gate.Report(DL_CODE_PROGRESS, percent / 100, L"");
}
