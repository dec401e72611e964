#include "download/win_downloader.h"

#include "download/url_escape.h"
#include "platform/url_download.h"
#include "utils/debug_log.h"

namespace {
constexpr wchar_t kText[] = L"URLDownloadToFile";
}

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
    : gate_(std::move(callback)),
      bindCallback_(gate_),
      savePath_(std::move(savePath)),
      url_(std::move(url)),
      worker_([this](void*) { return Run(); }, this, L"ABDEF") {}

CWinDownloader::~CWinDownloader() {
  gate_.Close();
  bindCallback_.Cancel();
  worker_.Join();  // a worker that never ran is released without running
}

void CWinDownloader::start() {
  if (started_)
    return;
  started_ = true;
  worker_.Resume();
}

int CWinDownloader::Run() {
  gate_.Report(DL_CODE_START, 1.0, L"");
  if (savePath_.empty()) {
    gate_.Report(DL_CODE_FAIL, 1.0, L"");
    return 0;  // one final report per run: there is nowhere to save to
  }
  std::wstring address = url_.starts_with(L"file:///") ? url_ : Utils::EscapeUrl(url_);
  auto progress = [this](uint32_t now, uint32_t maximum) {
    return bindCallback_.OnProgress(now, maximum);
  };
  platform::HRESULT result = platform::kEFail;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    result = platform::UrlDownloadToFile(address, savePath_, progress);
    if (result == platform::kSOk) {
      gate_.Report(DL_CODE_SUCCESS, 0.0, kText);
      return 0;
    }
    KT_LOG(L"CWinDownloader::Run", __LINE__, L"URLDownloadToFile attempt %d: 0x%08X\r\n", attempt,
           static_cast<unsigned>(result));
    if (bindCallback_.WaitForCancel(kPauseMs))
      return 0;  // being destroyed: no more reports
  }
  gate_.Report(DL_CODE_FAIL, static_cast<double>(result), kText);
  return 0;
}
