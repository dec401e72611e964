#include "download/win_downloader.h"

#include <chrono>
#include <cstdio>

#include "download/checksum.h"
#include "download/url_escape.h"
#include "platform/text_encoding.h"
#include "platform/url_download.h"
#include "utils/debug_log.h"
#include "utils/text.h"
#include "utils/thread.h"

namespace {

constexpr int kAttempts = 3;
constexpr int kPauseMs = 1000;
constexpr wchar_t kText[] = L"URLDownloadToFile";

}  // namespace

// What the worker uses; it outlives the downloader while the worker runs.
struct CWinDownloader::State {
  State(StageCallback callback, std::wstring url, std::wstring savePath)
      : gate(std::move(callback)),
        bindCallback(gate),
        savePath(std::move(savePath)),
        url(std::move(url)) {}

  // False while a run is going or once shut down.
  bool Request() {
    std::lock_guard lock(mutex);
    if (running || shutdown)
      return false;
    running = requested = true;
    changed.notify_all();
    return true;
  }

  // Waits for the next request; false once shut down.
  bool WaitForRequest() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return requested || shutdown; });
    requested = false;
    return !shutdown;
  }

  // Called just before a run's final report, so that the report may start the next run.
  void EndRun() {
    std::lock_guard lock(mutex);
    running = false;
  }

  void Shutdown() {
    {
      std::lock_guard lock(mutex);
      shutdown = true;
    }
    changed.notify_all();
    bindCallback.Cancel();
  }

  ReportGate gate;
  CBindCallback bindCallback;
  const std::wstring savePath;
  const std::wstring url;
  bool retried = false;  // worker only

  std::mutex mutex;
  std::condition_variable changed;
  bool requested = false;
  bool running = false;
  bool shutdown = false;
};

platform::HRESULT CWinDownloader::CBindCallback::OnProgress(uint32_t progress, uint32_t maximum) {
  if (Cancelled())
    return platform::kEAbort;
  if (maximum == 0)
    return platform::kSOk;
  gate_.Report(DL_CODE_PROGRESS, static_cast<double>(progress) / static_cast<double>(maximum), L"");
  return platform::kSOk;
}

void CWinDownloader::CBindCallback::Cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  cancel_.notify_all();
}

bool CWinDownloader::CBindCallback::WaitForCancel(int ms) {
  std::unique_lock lock(mutex_);
  return cancel_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Cancelled(); });
}

CWinDownloader::CWinDownloader(StageCallback callback, std::wstring url, std::wstring savePath)
    : state_(std::make_shared<State>(std::move(callback), std::move(url), std::move(savePath))),
      worker_(std::make_unique<Utils::Thread>(
          [state = state_](void*) {
            Serve(*state);
            return 0;
          },
          nullptr, L"ABDEF")) {}

CWinDownloader::~CWinDownloader() {
  state_->gate.Close();
  state_->Shutdown();
  // Waits for the worker (one that never ran is released without running), unless destroyed
  // from inside its own report.
  worker_.reset();
}

void CWinDownloader::start() {
  if (!state_->Request()) {
    KT_LOG(L"CWinDownloader::start", __LINE__, L"a run is still going\r\n");
    return;
  }
  worker_->Resume();  // the first start lets the worker go; later ones find it waiting
}

void CWinDownloader::Serve(State& state) {
  while (state.WaitForRequest())
    Run(state);
}

void CWinDownloader::Run(State& state) {
  state.gate.Report(DL_CODE_START, 1.0, L"");
  if (state.savePath.empty()) {
    state.EndRun();
    state.gate.Report(DL_CODE_FAIL, 1.0, L"");
    return;  // one final report per run: there is nowhere to save to
  }
  const std::wstring& url = state.url;
  std::wstring address = url.starts_with(L"file:///") ? url : Utils::EscapeUrl(url);
  auto progress = [&state](uint32_t now, uint32_t maximum) {
    return state.bindCallback.OnProgress(now, maximum);
  };
  platform::HRESULT result = platform::kEFail;
  std::string finalUrl;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    result = platform::UrlDownloadToFile(address, state.savePath, progress, finalUrl);
    if (result == platform::kSOk) {
      FinishWithChecksum(state, finalUrl);
      return;
    }
    KT_LOG(L"CWinDownloader::Run", __LINE__, L"URLDownloadToFile attempt %d: 0x%08X\r\n", attempt,
           static_cast<unsigned>(result));
    if (state.bindCallback.WaitForCancel(kPauseMs)) {
      state.EndRun();
      return;  // being destroyed: no more reports
    }
  }
  state.EndRun();
  state.gate.Report(DL_CODE_FAIL, static_cast<double>(result), kText);
}

void CWinDownloader::FinishWithChecksum(State& state, const std::string& finalUrl) {
  const std::string path = Utils::ToNarrow(state.savePath, platform::kCodePageAnsi);
  const std::string expected = Utils::GetUrlMd5(finalUrl);
  const Utils::PackageCheck check = Utils::CheckPackage(expected, path);
  if (check == Utils::PackageCheck::kMismatch) {
    // Not the package: it goes before anyone is told, so nothing runs it.
    std::remove(path.c_str());
    state.gate.Report(DL_CODE_NOTICE, 0.0,
                      Utils::IntegrityNotice(L"urldownload", Utils::DigestKindOf(expected)));
    state.EndRun();
    if (state.retried) {
      state.gate.Report(DL_CODE_FAIL, 0.0, kText);
    } else {
      state.retried = true;
      state.gate.Report(DL_CODE_RETRY, 0.0, kText);
    }
    return;
  }
  if (check == Utils::PackageCheck::kNoChecksum)
    state.gate.Report(DL_CODE_NOTICE, 0.0, L"urldownload获取url-md5失败");
  state.EndRun();
  state.gate.Report(DL_CODE_SUCCESS, 0.0, kText);
}
