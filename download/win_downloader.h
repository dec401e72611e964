// The downloader of download type 2: the system's URL download, up to three attempts per
// run, then the same integrity check as the curl-based downloaders: the MD5 carried in the
// final address must match the file, or the file is removed and the one retry asked for.
//
// Its one worker thread ("ABDEF") exists from construction and runs each run that start()
// asks for; a start() while a run is going is ignored, one after a finished run (also from
// inside its DL_CODE_RETRY report) begins the next run. What the worker uses lives in a
// shared state, so destroying the downloader, even from inside its own callback, is safe:
// the report gate closes first (no report after destruction) and a download still running
// stops at its next progress report.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "download/downloader.h"
#include "platform/win_defs.h"

namespace Utils {
class Thread;
}

class CWinDownloader : public CDownloader {
 public:
  CWinDownloader(StageCallback callback, std::wstring url, std::wstring savePath);
  ~CWinDownloader() override;
  CWinDownloader(const CWinDownloader&) = delete;
  CWinDownloader& operator=(const CWinDownloader&) = delete;

  void start() override;

  // Receives the progress of the URL download and cancels it once the downloader is being
  // destroyed.
  class CBindCallback {
   public:
    explicit CBindCallback(ReportGate& gate) : gate_(gate) {}
    ~CBindCallback() { Cancel(); }

    // kEAbort once cancelled; otherwise reports progress ÷ maximum unless maximum is 0.
    platform::HRESULT OnProgress(uint32_t progress, uint32_t maximum);

    void Cancel();
    bool Cancelled() const { return cancelled_.load(); }
    // Sleeps for `ms` milliseconds or until cancelled; true when cancelled.
    bool WaitForCancel(int ms);

   private:
    ReportGate& gate_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::condition_variable cancel_;
  };

 private:
  struct State;

  // The worker: one run per request until shut down.
  static void Serve(State& state);
  static void Run(State& state);
  static void FinishWithChecksum(State& state, const std::string& finalUrl);

  std::shared_ptr<State> state_;
  std::unique_ptr<Utils::Thread> worker_;
};
