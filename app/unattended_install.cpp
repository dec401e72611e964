/*
 * Runs the windowless install on the calling thread while the download-and-install pipeline
 * reports from its own workers. Post queues reports and signals under mutex_. RunEvents takes them
 * one at a time and hands them to InstallSession, printing progress until OnOutcome or OnSignal
 * settles the result. Each ending goes through Finish, which stores the exit code and the last
 * line that Run prints. A DelayedLine tells the user about a wait on a package or uninstaller once
 * it passes ten seconds.
 */
#include "app/unattended_install.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "app/console_output.h"
#include "app/installer_settings.h"
#include "install/download_installer.h"
#include "platform/termination_signals.h"
#include "platform/text_encoding.h"
#include "platform/tls_trust.h"
#include "session/interface_language_choice.h"
#include "session/progress_text.h"
#include "utils/stage_reporting.h"

namespace {

// Not a stage code: a signal asked the install to stop (value: its number).
constexpr int kSignalEvent = -1;
// How long a wait for a package or uninstaller goes on before the user is told about it.
constexpr auto kWaitNoticeDelay = std::chrono::seconds(10);

void PrintLine(const std::wstring& line) {
  ConsoleOutput::Standard().Line(line);
}

// Prints a line once, unless it is destroyed within `delay`.
class DelayedLine {
 public:
  // Members are built before the body runs, so the mutex, the condition and the flag exist before
  // the thread starts; the thread captures `this`, which is why copying is deleted.
  DelayedLine(std::chrono::seconds delay, std::wstring line) {
    thread_ = std::thread([this, delay, line = std::move(line)] {
      std::unique_lock lock(mutex_);
      // wait_for with a predicate returns false only when the delay passed without a cancel, and
      // only then is the line printed.
      if (!changed_.wait_for(lock, delay, [this] { return cancelled_; }))
        PrintLine(line);
    });
  }
  // The flag is set under the lock, then the thread is woken and joined, so the destructor returns
  // only after the thread has ended, whether or not it printed.
  ~DelayedLine() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  DelayedLine(const DelayedLine&) = delete;
  DelayedLine& operator=(const DelayedLine&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool cancelled_ = false;
  std::thread thread_;
};

}  // namespace

UnattendedInstall::UnattendedInstall(const InstallerSettings& settings)
    : settings_(settings), session_(settings.DownloadScale, settings.GetAbValue()) {}

int UnattendedInstall::Run() {
  InstallRecords& records = session_.Records();
  records.ReadInstallRecord();
  // An empty -installdir setting falls back to the default folder from the install records.
  installDir_ =
      settings_.InstallDir.empty() ? records.GetDefaultInstallDir() : settings_.InstallDir;
  // A refusal ends here, before anything starts; CheckBeforeInstall has already stored the line
  // and returns kUnattendedRefused.
  if (int refused = CheckBeforeInstall(); refused != kUnattendedInstalled) {
    PrintLine(outcomeLine_);
    return refused;
  }

  session_.OnInstallStarting(installDir_);
  PrintLine(L"Installing Vaelquist into " + installDir_);
  // The signal callback only queues an event, and the reaction happens on this thread. The watcher
  // lives until Run returns, so signals arriving during teardown still land in events_.
  platform::TerminationSignals signals([this](int signal) {
    Post({kSignalEvent, static_cast<double>(signal), L""});
  });
  // The package speaks what the window would: the language asked for, else the earlier
  // installation's, else the desktop's.
  const std::wstring language =
      interface_language::LanguageCodeAt(interface_language::ChooseLanguage(
          settings_.Language, records.HasExistingInstall() ? records.ExistingInstallDir() : L""));
  // The notice is declared outside the pipeline's block so it can be created inside that block and
  // still run while the pipeline is destroyed.
  std::optional<DelayedLine> notice;
  {
    CDownloadInstaller pipeline(
        [this](int code, double value, const std::wstring& text) {
          // Each pipeline report joins the same queue as signals, whichever thread sends it.
          Post({code, value, text});
        },
        settings_.Pipeline(), L"", L"", L"", true, true, true);
    pipeline.Init(settings_.DownloadUrl, records.ExistingInstallDir(),
                  records.OldUninstallerFor(installDir_), installDir_, true, true,
                  records.ConsoleUserIsAdmin(), records.ProcessIsAdmin(), language);
    pipeline.Start();
    RunEvents(pipeline);
    // The notice starts only after the outcome is known and covers the pipeline's destructor; if
    // teardown ends within ten seconds, reset cancels it before it prints.
    notice.emplace(kWaitNoticeDelay, WaitingText(session_.Stage()));
  }  // the teardown waits for a package or uninstaller still at work after its last line
  notice.reset();
  // A signal that came while the teardown waited changes only how the run is told.
  std::lock_guard lock(mutex_);
  // Only the first signal found here counts, and none counts if OnSignal already handled one
  // (signal_ nonzero); for example, SIGTERM (15) gives exit code 143.
  for (const StageEvent& event : events_) {
    if (event.code == kSignalEvent && signal_ == 0) {
      signal_ = static_cast<int>(event.value);
      exitCode_ = kUnattendedSignalBase + signal_;
      outcomeLine_ =
          L"Stopped by " + platform::TerminationSignals::Name(signal_) + L": " + outcomeLine_;
    }
  }
  PrintLine(outcomeLine_);
  return exitCode_;
}

void UnattendedInstall::SayAnotherInstallerRuns() {
  PrintLine(L"Refused: another Vaelquist installer is running; try again when it has finished");
}

// The check covers a private temporary folder for the download as well as the install folder.
int UnattendedInstall::CheckBeforeInstall() {
  const InstallVerdict verdict = CheckInstallRequest(
      {.folder = installDir_, .installNew = settings_.InstallNew, .needsPrivateTempFolder = true});
  if (verdict == InstallVerdict::kGo)
    return kUnattendedInstalled;
  // Finish returns its code, so this returns kUnattendedRefused (5) with the refusal line stored.
  return Finish(kUnattendedRefused, RefusalLine(verdict));
}

std::wstring UnattendedInstall::RefusalLine(InstallVerdict verdict) const {
  switch (verdict) {
    case InstallVerdict::kOldUninstallerRuns:
    case InstallVerdict::kProductRuns:
      return L"Refused: Vaelquist is running; quit it and try again";
    case InstallVerdict::kInvalidFolder:
      return L"Refused: invalid installation folder \"" + installDir_ + L"\"";
    case InstallVerdict::kUnsafeFolder:
      return L"Refused: invalid installation folder \"" + installDir_ +
             L"\": other users can change it or a folder above it";
    case InstallVerdict::kNoPrivateTempFolder:
      return L"Refused: no private temporary folder to download into (see TMPDIR)";
    case InstallVerdict::kTooLittleSpace:
      return L"Refused: less than 1 GiB free for " + installDir_;
    case InstallVerdict::kGo:
      break;
  }
  // kGo has no refusal line, and CheckBeforeInstall never asks for one.
  return L"";
}

void UnattendedInstall::Post(StageEvent event) {
  std::lock_guard lock(mutex_);
  // Called from the pipeline and signal threads; each event wakes the waiting RunEvents.
  events_.push_back(std::move(event));
  arrived_.notify_one();
}

void UnattendedInstall::RunEvents(CDownloadInstaller& pipeline) {
  for (bool done = false; !done;) {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return !events_.empty(); });
    StageEvent event = std::move(events_.front());
    events_.pop_front();
    // The lock is dropped before the event is handled, so workers can keep posting while handling
    // blocks, for example in OnSignal's wait for the pipeline.
    lock.unlock();
    // Events are handled strictly in arrival order; a signal always ends the loop through
    // OnSignal, and a report ends it once its outcome is final.
    done = event.code == kSignalEvent ? OnSignal(static_cast<int>(event.value), pipeline)
                                      : OnStageEvent(event, pipeline);
  }
}

bool UnattendedInstall::OnStageEvent(const StageEvent& event, CDownloadInstaller& pipeline) {
  // The session reacts first, then progress is shown, and message reports have their text printed.
  const InstallSession::Reaction reaction =
      session_.OnStageReport(event.code, event.value, event.text, pipeline);
  ShowProgress(event, pipeline);
  if (event.code == IST_CODE_MESSAGE)
    PrintLine(L"Message: " + event.text);
  return OnOutcome(reaction.outcome, event);
}

bool UnattendedInstall::OnOutcome(InstallSession::Outcome outcome, const StageEvent& event) {
  using Outcome = InstallSession::Outcome;
  const std::wstring& installDir = session_.InstallDir();
  // This line is built for every report but used only by the two install-failure cases; a fixed
  // fallback text stands in when the report has none.
  const std::wstring failure = L"Install failed: " +
                               (event.text.empty() ? L"安装失败" : event.text) + L" (" +
                               installDir + L")";
  switch (outcome) {
    // Only kPending lets the loop continue; every other case stores an exit code and a line and
    // returns true.
    case Outcome::kPending:
      return false;
    case Outcome::kInstalled:
      Finish(kUnattendedInstalled, L"Installed Vaelquist in " + installDir);
      break;
    // The product works, but a later update would not find it (or it lacks its settings):
    // that is not a plain success.
    case Outcome::kInstalledNotRecorded:
    case Outcome::kInstalledWithoutSetIni:
      Finish(kUnattendedNotRecorded,
             L"Installed Vaelquist in " + installDir + L", but " +
                 (outcome == Outcome::kInstalledWithoutSetIni ? L"its set.ini"
                                                              : L"the record of the installation") +
                 L" could not be written; a later update may not find it");
      break;
    case Outcome::kIntegrityFailed:
      Finish(kUnattendedDownloadFailed,
             L"Download failed: the package failed its integrity check (its checksum does "
             L"not match); nothing was installed in " +
                 installDir);
      break;
    case Outcome::kUntrustedCertificate:
      Finish(kUnattendedDownloadFailed,
             L"Download failed: the certificate of " + session_.TrustFailureHost() +
                 L" is not trusted; nothing was installed in " + installDir);
      break;
    case Outcome::kNoTrustedCertificates:
      Finish(kUnattendedDownloadFailed, NoTrustedCertificatesLine());
      break;
    case Outcome::kSignatureRefused:
      Finish(kUnattendedSignatureRefused, SignatureRefusedLine());
      break;
    case Outcome::kDownloadFailed:
      // The report's value is printed as the failure code, with any fraction dropped.
      Finish(kUnattendedDownloadFailed, L"Download failed (code " +
                                            std::to_wstring(static_cast<long>(event.value)) +
                                            L"); nothing was installed in " + installDir);
      break;
    case Outcome::kUninstallFailed:
      Finish(kUnattendedUninstallFailed, L"The installed version could not be removed (" +
                                             event.text + L"); nothing was installed in " +
                                             installDir);
      break;
    case Outcome::kInstallFailed:
      Finish(kUnattendedInstallFailed, failure);
      break;
    case Outcome::kInstallFailedAfterRemoval:
      Finish(kUnattendedInstallFailed,
             failure + L"; the earlier version was removed, so Vaelquist is no longer installed");
      break;
  }
  return true;
}

std::wstring UnattendedInstall::SignatureRefusedLine() const {
  const std::wstring& text = session_.SignatureFailureText();
  std::wstring why;
  switch (session_.SignatureFailure()) {
    case DL_SIGNATURE_UNKNOWN_KEY:
      why = L"the package is signed by an unknown key (key id " + text +
            L"); set PublicKey to the publisher's key";
      break;
    case DL_SIGNATURE_MISMATCH:
      why = L"the package's signature does not match the package (" + text + L")";
      break;
    case DL_SIGNATURE_MALFORMED:
      why = L"the package's signature file is malformed (" + text + L")";
      break;
    // Any other failure kind, including none recorded, is described as a missing signature.
    default:
      why = L"no signature found for the package (" + text + L")";
      break;
  }
  return L"Refused: " + why + L"; nothing was installed in " + session_.InstallDir();
}

std::wstring UnattendedInstall::NoTrustedCertificatesLine() const {
  const platform::TlsTrustStore store = platform::SystemTlsTrust();
  const std::wstring searched = platform::Utf8ToWide(platform::TlsTrustSearchText(store));
  // An empty origin means no trust store was found at all; otherwise one was found, but no
  // certificates could be read from it.
  const std::wstring where = store.origin.empty()
                                 ? L"this system has no trusted certificates (looked in " +
                                       searched + L"; set SSL_CERT_FILE to a certificate bundle)"
                                 : L"no trusted certificates could be read from " + searched;
  return L"Download failed: " + where + L", so the certificate of " + session_.TrustFailureHost() +
         L" cannot be checked; nothing was installed in " + session_.InstallDir();
}

bool UnattendedInstall::OnSignal(int signal, CDownloadInstaller& pipeline) {
  // Storing signal_ first keeps Run's final scan from applying a later signal on top of this one.
  signal_ = signal;
  PrintLine(L"Stopping (" + platform::TerminationSignals::Name(signal) + L")");
  // Stop returns the stage that was running, which decides what the wait notice says.
  const CDownloadInstaller::Stage running = pipeline.Stop();
  {
    // A running uninstaller or package is left to finish; its reports queue up meanwhile.
    DelayedLine notice(kWaitNoticeDelay, WaitingText(running));
    // This wait blocks the thread; the notice prints if the wait lasts beyond ten seconds and is
    // cancelled when the block closes.
    pipeline.WaitUntilIdle();
  }
  bool outcomeKnown = false;
  // Reports queued during the wait are drained: the first one that settles an outcome is kept,
  // while later reports and any further signals are dropped.
  for (;;) {
    std::unique_lock lock(mutex_);
    if (events_.empty())
      break;
    StageEvent event = std::move(events_.front());
    events_.pop_front();
    lock.unlock();
    if (event.code != kSignalEvent && !outcomeKnown)
      outcomeKnown = OnStageEvent(event, pipeline);
  }
  const std::wstring stopped = L"Stopped by " + platform::TerminationSignals::Name(signal);
  if (outcomeKnown) {
    outcomeLine_ = stopped + L": " + outcomeLine_;
  } else if (session_.OnStopped(pipeline)) {
    // OnStopped returning true means the earlier version had already been removed when the stop
    // came.
    outcomeLine_ = stopped +
                   L" after the earlier version was removed; Vaelquist is no longer "
                   L"installed and nothing was installed in " +
                   session_.InstallDir();
  } else {
    outcomeLine_ = stopped + L"; nothing was installed in " + session_.InstallDir();
  }
  // For example, SIGINT (2) gives 130.
  exitCode_ = kUnattendedSignalBase + signal;
  return true;
}

void UnattendedInstall::ShowProgress(const StageEvent& event, const CDownloadInstaller& pipeline) {
  const auto now = ConsoleOutput::Clock::now();
  // NaN and out-of-range values become 0.0 to 1.0, and the percentage truncates: 0.456 shows 45.
  const double fraction = std::isnan(event.value) ? 0.0 : std::clamp(event.value, 0.0, 1.0);
  const int percent = static_cast<int>(fraction * 100.0);
  ConsoleOutput& console = ConsoleOutput::Standard();
  switch (event.code) {
    // The rate is reset here, so samples from an earlier attempt do not count toward the new
    // speed.
    case DL_CODE_START:
      // Shown at once: a quick download may report no progress before its end.
      downloadRate_.Reset();
      ShowDownload(0.0, pipeline, now);
      break;
    case DL_CODE_PROGRESS:
      ShowDownload(fraction, pipeline, now);
      break;
    case DL_CODE_SUCCESS:
      // The 1.0 fraction matters only when the size is unknown; with a known size, DownloadPercent
      // uses the bytes.
      ShowDownload(1.0, pipeline, now);
      break;
    case UNIST_CODE_PROGRESS:
      console.Progress(ProgressStage::kRemoving, percent,
                       ProgressText(ProgressStage::kRemoving, percent), now);
      break;
    case IST_CODE_PROGRESS:
      console.Progress(ProgressStage::kInstalling, percent,
                       ProgressText(ProgressStage::kInstalling, percent), now);
      break;
    default:
      break;
  }
}

void UnattendedInstall::ShowDownload(double fraction, const CDownloadInstaller& pipeline,
                                     std::chrono::steady_clock::time_point now) {
  const DownloadProgress bytes = pipeline.DownloadedSoFar();
  // The sample is added before the rate is read, so the speed includes this report.
  downloadRate_.Add(now, bytes.received);
  const int percent = DownloadPercent(bytes, fraction);
  ConsoleOutput::Standard().Progress(
      ProgressStage::kDownloading, percent,
      ProgressText(ProgressStage::kDownloading, percent, bytes, downloadRate_.BytesPerSecond()),
      now);
}

std::wstring UnattendedInstall::WaitingText(CDownloadInstaller::Stage stage) {
  switch (stage) {
    case CDownloadInstaller::Stage::kUninstalling:
      return L"Waiting for the uninstaller of the earlier version to finish...";
    case CDownloadInstaller::Stage::kInstalling:
      return L"Waiting for the package installer to finish...";
    case CDownloadInstaller::Stage::kDownloading:
    // Downloading and idle both get the download line below.
    case CDownloadInstaller::Stage::kIdle:
      break;
  }
  return L"Waiting for the download to stop...";
}

int UnattendedInstall::Finish(int exitCode, const std::wstring& line) {
  exitCode_ = exitCode;
  outcomeLine_ = line;
  // Returning the code lets callers end with `return Finish(...)`.
  return exitCode;
}
