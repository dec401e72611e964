// The unattended install ("-silent=true"): no window, the default choices (both shortcut
// flags set, the default folder or the one given with "-installdir"), an existing
// installation updated without asking. It prints a line on each change of the progress
// percentage and a last line with the outcome and the folder, writes the same records and
// makes the same analytics reports as the wizard window, and returns an exit code.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "ui/install_records.h"
#include "ui/progress_model.h"

class InstallerSettings;

enum UnattendedExit : int {
  kUnattendedInstalled = 0,
  kUnattendedDownloadFailed = 2,
  kUnattendedInstallFailed = 3,
  kUnattendedUninstallFailed = 4,
  kUnattendedRefused = 5,  // the product runs, the folder is invalid or too little space
};

class UnattendedInstall {
 public:
  explicit UnattendedInstall(const InstallerSettings& settings);

  // Installs and returns one of the UnattendedExit codes.
  int Run();

 private:
  struct StageEvent {
    int code;
    double value;
    std::wstring text;
  };

  // The checks made before anything is started; kUnattendedInstalled when all pass.
  int CheckBeforeInstall();
  // Takes one report of the pipeline on this thread; returns true once the outcome is known.
  bool OnStageEvent(const StageEvent& event);
  void PrintProgress(int percent);
  int Finish(int exitCode, const std::wstring& line);

  const InstallerSettings& settings_;
  InstallRecords records_;
  ProgressModel progress_;
  std::wstring installDir_;
  std::wstring uninstallEntry_;
  int printedPercent_ = -1;
  bool downloaderStartedReported_ = false;
  int exitCode_ = kUnattendedInstalled;
  std::wstring outcomeLine_;

  // Reports travel from the pipeline's workers to the thread that runs Run().
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<StageEvent> events_;
};
