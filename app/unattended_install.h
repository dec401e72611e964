// The unattended install ("-silent=true"): no window, the default choices (both shortcut
// flags set, the default folder or the one given with "-installdir"), an existing
// installation updated without asking. It shows the progress of each stage (the download's
// with its bytes and speed, console_output.h says how) and prints a last line with the
// outcome and the folder, and returns an exit code. The checks before the start are
// CheckInstallRequest's and the reactions to the pipeline's reports (records, analytics,
// progress) are InstallSession's, both shared with the wizard window; this class is the
// terminal's front end on them.
//
// SIGINT, SIGTERM and SIGHUP stop it in order: a download ends at once, a running package
// or uninstaller is left to finish (nothing is left half-installed by the installer), the
// package file is removed, the outcome is printed and the exit code is 128 + the signal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "install/download_installer.h"
#include "session/install_request.h"
#include "session/install_session.h"
#include "session/transfer_rate.h"

class InstallerSettings;

enum UnattendedExit : int {
  kUnattendedInstalled = 0,
  kUnattendedDownloadFailed = 2,
  kUnattendedInstallFailed = 3,
  kUnattendedUninstallFailed = 4,
  kUnattendedRefused = 5,           // the product runs, the folder is invalid or too little space
  kUnattendedNotRecorded = 6,       // installed, but its records could not be written
  kUnattendedSignatureRefused = 7,  // the package's publisher signature was refused
  kUnattendedSignalBase = 128,      // + the number of the signal that stopped the install
};

class UnattendedInstall {
 public:
  explicit UnattendedInstall(const InstallerSettings& settings);

  // Installs and returns one of the UnattendedExit codes.
  int Run();

  // The one line of an unattended install that another installer keeps from running.
  static void SayAnotherInstallerRuns();

 private:
  struct StageEvent {
    int code;
    double value;
    std::wstring text;
  };
  // The checks made before anything is started; kUnattendedInstalled when all pass.
  int CheckBeforeInstall();
  // The last line of a refused install.
  std::wstring RefusalLine(InstallVerdict verdict) const;
  // The outcome line of a package refused for its publisher signature.
  std::wstring SignatureRefusedLine() const;
  // The outcome line of a download refused because no trusted certificates were found.
  std::wstring NoTrustedCertificatesLine() const;
  void Post(StageEvent event);
  // Handles reports until the outcome is known.
  void RunEvents(CDownloadInstaller& pipeline);
  // Takes one report of the pipeline on this thread; returns true once the outcome is known.
  bool OnStageEvent(const StageEvent& event, CDownloadInstaller& pipeline);
  bool OnSignal(int signal, CDownloadInstaller& pipeline);
  // Says how the install ended; false while it goes on.
  bool OnOutcome(InstallSession::Outcome outcome, const StageEvent& event);
  // Shows the progress a report tells of: the download's bytes (from the pipeline), the
  // removal's and the package's percentage.
  void ShowProgress(const StageEvent& event, const CDownloadInstaller& pipeline);
  // The download's line at `fraction` (the pipeline's figure, used while the size is unknown).
  void ShowDownload(double fraction, const CDownloadInstaller& pipeline,
                    std::chrono::steady_clock::time_point now);
  // What a wait at `stage` waits for, said when it lasts.
  static std::wstring WaitingText(CDownloadInstaller::Stage stage);
  int Finish(int exitCode, const std::wstring& line);

  const InstallerSettings& settings_;
  InstallSession session_;
  std::wstring installDir_;  // the folder chosen; the package may report another
  TransferRate downloadRate_;
  int signal_ = 0;  // the signal that stopped the install, 0 when none did
  int exitCode_ = kUnattendedInstalled;
  std::wstring outcomeLine_;

  // Reports travel from the pipeline's workers (and the signal watcher) to the thread that
  // runs Run().
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<StageEvent> events_;
};
