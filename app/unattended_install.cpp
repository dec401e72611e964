#include "app/unattended_install.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "analytics/installer/installer_analytics.h"
#include "app/installer_settings.h"
#include "install/download_installer.h"
#include "platform/folder_trust.h"
#include "platform/termination_signals.h"
#include "platform/text_encoding.h"
#include "utils/folders.h"
#include "utils/hard_disk_manager.h"
#include "utils/process_helpers.h"
#include "utils/stage_reporting.h"

namespace {

constexpr uint64_t kRequiredFreeBytes = 1ull << 30;  // 1 GiB
// Not a stage code: a signal asked the install to stop (value: its number).
constexpr int kSignalEvent = -1;
// How long a wait for a package or uninstaller goes on before the user is told about it.
constexpr auto kWaitNoticeDelay = std::chrono::seconds(10);

// Text from outside (a package's messages and errors, folders it names) goes to the user's
// terminal: control characters there would be commands (retitle, clear, move the cursor),
// so each is shown as U+FFFD instead.
std::wstring Printable(std::wstring_view text) {
  std::wstring printable(text);
  for (wchar_t& c : printable) {
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
      c = L'\uFFFD';
  }
  return printable;
}

void PrintLine(const std::wstring& line) {
  std::printf("%s\n", platform::WideToUtf8(Printable(line)).c_str());
  std::fflush(stdout);
}

std::wstring FailureReason(double code, const std::wstring& text) {
  return L":1.code=" + std::to_wstring(static_cast<long>(code)) + L"；2.msg=" + text;
}

bool IsChecksumMismatch(const std::wstring& notice) {
  return notice.find(L"md5校验失败") != std::wstring::npos;
}

// Prints a line once, unless it is destroyed within `delay`.
class DelayedLine {
 public:
  DelayedLine(std::chrono::seconds delay, std::wstring line) {
    thread_ = std::thread([this, delay, line = std::move(line)] {
      std::unique_lock lock(mutex_);
      if (!changed_.wait_for(lock, delay, [this] { return cancelled_; }))
        PrintLine(line);
    });
  }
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
    : settings_(settings), progress_(settings.DownloadScale) {}

int UnattendedInstall::Run() {
  records_.ReadInstallRecord();
  installDir_ =
      settings_.InstallDir.empty() ? records_.GetDefaultInstallDir() : settings_.InstallDir;
  if (int refused = CheckBeforeInstall(); refused != kUnattendedInstalled) {
    PrintLine(outcomeLine_);
    return refused;
  }

  InstallerExtras extras = {{L"AB", settings_.GetAbValue()}};
  trackInstallerView(extras);
  PrintLine(L"Installing Vaelquist into " + installDir_);
  platform::TerminationSignals signals([this](int signal) {
    Post({kSignalEvent, static_cast<double>(signal), L""});
  });
  std::optional<DelayedLine> notice;
  {
    CDownloadInstaller pipeline(
        [this](int code, double value, const std::wstring& text) {
          Post({code, value, text});
        },
        L"", L"", L"", true, true, true);
    pipeline.Init(settings_.DownloadUrl, records_.ExistingInstallDir(),
                  records_.OldUninstallerFor(installDir_), installDir_, true, true,
                  records_.ConsoleUserIsAdmin(), records_.ProcessIsAdmin(), L"");
    pipeline.Start();
    RunEvents(pipeline);
    notice.emplace(kWaitNoticeDelay, WaitingText(stage_));
  }  // the teardown waits for a package or uninstaller still at work after its last line
  notice.reset();
  // A signal that came while the teardown waited changes only how the run is told.
  std::lock_guard lock(mutex_);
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

int UnattendedInstall::CheckBeforeInstall() {
  if (!settings_.InstallNew && (Utils::FindProcessByName(L"Quorvane_un_asa.exe") != 0 ||
                                Utils::FindProcessByName(L"Quorvane.exe") != 0)) {
    return Finish(kUnattendedRefused, L"Refused: Vaelquist is running; quit it and try again");
  }
  // A folder another account can change would let it replace what the installer writes,
  // or redirect a write through a planted link. Checked before anything is created there,
  // and again once the folders exist: one of them may have been made by someone else.
  const std::wstring untrusted = L"Refused: invalid installation folder \"" + installDir_ +
                                 L"\": other users can change it or a folder above it";
  if (!installDir_.empty() && !platform::IsFolderSafeFromOtherUsers(installDir_))
    return Finish(kUnattendedRefused, untrusted);
  if (installDir_.empty() || !Utils::CreateDirectoryTree(installDir_)) {
    return Finish(kUnattendedRefused,
                  L"Refused: invalid installation folder \"" + installDir_ + L"\"");
  }
  if (!platform::IsFolderSafeFromOtherUsers(installDir_))
    return Finish(kUnattendedRefused, untrusted);
  if (Utils::GetTempWorkDir().empty()) {
    return Finish(kUnattendedRefused,
                  L"Refused: no private temporary folder to download into (see TMPDIR)");
  }
  Utils::HardDiskManager disk;
  disk.CheckFreeSpace(installDir_);  // a failed reading counts as no space
  if (disk.GetFreeBytesAvailableToCaller() < kRequiredFreeBytes) {
    return Finish(kUnattendedRefused, L"Refused: less than 1 GiB free for " + installDir_);
  }
  return kUnattendedInstalled;
}

void UnattendedInstall::Post(StageEvent event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
  arrived_.notify_one();
}

void UnattendedInstall::RunEvents(CDownloadInstaller& pipeline) {
  for (bool done = false; !done;) {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return !events_.empty(); });
    StageEvent event = std::move(events_.front());
    events_.pop_front();
    lock.unlock();
    done = event.code == kSignalEvent ? OnSignal(static_cast<int>(event.value), pipeline)
                                      : OnStageEvent(event, pipeline);
  }
}

bool UnattendedInstall::OnStageEvent(const StageEvent& event, CDownloadInstaller& pipeline) {
  InstallerExtras extras = {{L"AB", settings_.GetAbValue()}};
  auto now = ProgressModel::Clock::now();
  if (auto display = progress_.OnStageReport(event.code, event.value, now)) {
    PrintProgress(display->barValue);
  }
  switch (event.code) {
    case DL_CODE_START:
      stage_ = CDownloadInstaller::Stage::kDownloading;
      integrityFailed_ = false;
      if (!downloaderStartedReported_) {
        downloaderStartedReported_ = true;
        trackInstallerTask(L"下载器启动", 0, L"", extras);
      }
      trackInstallerTask(L"开始下载大包", 0, L"", extras);
      return false;
    case DL_CODE_SUCCESS:
      trackInstallerTask(L"大包下载完毕", static_cast<float>(progress_.DownloadElapsedSeconds(now)),
                         L"", extras);
      return false;
    case DL_CODE_NOTICE:
      integrityFailed_ = IsChecksumMismatch(event.text);
      trackInstallerTask(L"下载失败原因", 0, FailureReason(event.value, event.text), extras);
      return false;
    case DL_CODE_FAIL:
      trackInstallerTask(L"下载失败原因", 0, FailureReason(event.value, event.text), extras);
      if (integrityFailed_) {
        Finish(kUnattendedDownloadFailed,
               L"Download failed: the package failed its integrity check (its checksum does "
               L"not match); nothing was installed in " +
                   installDir_);
      } else {
        Finish(kUnattendedDownloadFailed, L"Download failed (code " +
                                              std::to_wstring(static_cast<long>(event.value)) +
                                              L"); nothing was installed in " + installDir_);
      }
      return true;
    case UNIST_CODE_PROGRESS:
      stage_ = CDownloadInstaller::Stage::kUninstalling;
      return false;
    case UNIST_CODE_FAIL:
    case UNIST_CODE_ERROR:
      Finish(kUnattendedUninstallFailed, L"The installed version could not be removed (" +
                                             event.text + L"); nothing was installed in " +
                                             installDir_);
      return true;
    case IST_CODE_START:
      stage_ = CDownloadInstaller::Stage::kInstalling;
      records_.WriteInstallInfo(installDir_);
      return false;
    case IST_CODE_INSTALL_PATH:
      installDir_ = event.text;
      return false;
    case IST_CODE_UNINSTALL_ENTRY:
      uninstallEntry_ = event.text;
      return false;
    case IST_CODE_MESSAGE:
      PrintLine(L"Message: " + event.text);
      return false;
    case IST_CODE_SUCCESS:
      trackInstallerTask(L"安装成功", 0, L"", extras);
      return OnInstalled();
    case IST_CODE_FAIL:
      trackInstallerTask(L"安装失败原因", 0, FailureReason(event.value, event.text), extras);
      return OnInstallFailed(event, pipeline.OldVersionRemoved());
    default:
      return false;
  }
}

bool UnattendedInstall::OnInstalled() {
  const bool recorded = records_.WriteInstallRecord(installDir_, uninstallEntry_);
  const bool setIniWritten = records_.WriteInstallInfo(installDir_).setIniWritten;
  if (recorded && setIniWritten) {
    Finish(kUnattendedInstalled, L"Installed Vaelquist in " + installDir_);
  } else {
    // The product works, but a later update would not find it (or it lacks its settings):
    // that is not a plain success.
    Finish(kUnattendedNotRecorded,
           L"Installed Vaelquist in " + installDir_ + L", but " +
               (recorded ? L"its set.ini" : L"the record of the installation") +
               L" could not be written; a later update may not find it");
  }
  return true;
}

bool UnattendedInstall::OnInstallFailed(const StageEvent& event, bool oldVersionRemoved) {
  std::wstring line = L"Install failed: " + (event.text.empty() ? L"安装失败" : event.text) +
                      L" (" + installDir_ + L")";
  if (oldVersionRemoved) {
    // The record must not send a later run to an uninstaller that is gone.
    records_.ForgetRemovedInstallation();
    line += L"; the earlier version was removed, so Vaelquist is no longer installed";
  }
  Finish(kUnattendedInstallFailed, line);
  return true;
}

bool UnattendedInstall::OnSignal(int signal, CDownloadInstaller& pipeline) {
  signal_ = signal;
  PrintLine(L"Stopping (" + platform::TerminationSignals::Name(signal) + L")");
  const CDownloadInstaller::Stage running = pipeline.Stop();
  {
    // A running uninstaller or package is left to finish; its reports queue up meanwhile.
    DelayedLine notice(kWaitNoticeDelay, WaitingText(running));
    pipeline.WaitUntilIdle();
  }
  bool outcomeKnown = false;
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
  } else if (pipeline.OldVersionRemoved()) {
    records_.ForgetRemovedInstallation();
    outcomeLine_ = stopped +
                   L" after the earlier version was removed; Vaelquist is no longer "
                   L"installed and nothing was installed in " +
                   installDir_;
  } else {
    outcomeLine_ = stopped + L"; nothing was installed in " + installDir_;
  }
  exitCode_ = kUnattendedSignalBase + signal;
  return true;
}

void UnattendedInstall::PrintProgress(int percent) {
  // Only rises are shown: a download that starts over, or a failed install, does not take
  // the printed figure back.
  if (percent <= printedPercent_)
    return;
  printedPercent_ = percent;
  PrintLine(L"Progress: " + std::to_wstring(percent) + L"%");
}

std::wstring UnattendedInstall::WaitingText(CDownloadInstaller::Stage stage) {
  switch (stage) {
    case CDownloadInstaller::Stage::kUninstalling:
      return L"Waiting for the uninstaller of the earlier version to finish...";
    case CDownloadInstaller::Stage::kInstalling:
      return L"Waiting for the package installer to finish...";
    case CDownloadInstaller::Stage::kDownloading:
    case CDownloadInstaller::Stage::kIdle:
      break;
  }
  return L"Waiting for the download to stop...";
}

int UnattendedInstall::Finish(int exitCode, const std::wstring& line) {
  exitCode_ = exitCode;
  outcomeLine_ = line;
  return exitCode;
}
