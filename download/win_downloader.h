// The downloader of download type 2: the system's URL download, up to three attempts, no
// checksum. Its one worker thread exists from construction and runs once, at the first
// start().
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "download/downloader.h"
#include "download/report_gate.h"
#include "platform/win_defs.h"
#include "utils/thread.h"

class CWinDownloader : public CDownloader {
 public:
  CWinDownloader(StageCallback callback, std::wstring url, std::wstring savePath);
  ~CWinDownloader() override;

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
  static constexpr int kAttempts = 3;
  static constexpr int kPauseMs = 1000;

  int Run();

  ReportGate gate_;
  CBindCallback bindCallback_;
  std::wstring savePath_;
  std::wstring url_;
  bool started_ = false;
  Utils::Thread worker_;  // last: joined before the members it uses go away
};
