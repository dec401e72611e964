#include "app/unattended_install.h"

#include <cstdio>

#include "analytics/installer/installer_analytics.h"
#include "app/installer_settings.h"
#include "download/downloader.h"
#include "install/download_installer.h"
#include "platform/text_encoding.h"
#include "utils/folders.h"
#include "utils/hard_disk_manager.h"
#include "utils/process_helpers.h"

namespace {

constexpr uint64_t kRequiredFreeBytes = 1ull << 30;  // 1 GiB

void PrintLine(const std::wstring& line) {
  std::printf("%s\n", platform::WideToUtf8(line).c_str());
  std::fflush(stdout);
}

std::wstring FailureReason(double code, const std::wstring& text) {
  return L":1.code=" + std::to_wstring(static_cast<long>(code)) + L"；2.msg=" + text;
}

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
  {
    CDownloadInstaller pipeline(
        [this](int code, double value, const std::wstring& text) {
          std::lock_guard lock(mutex_);
          events_.push_back({code, value, text});
          arrived_.notify_one();
        },
        L"", L"", L"", true, true, true);
    pipeline.Init(settings_.DownloadUrl, records_.ExistingInstallDir(),
                  records_.OldUninstallerFor(installDir_), installDir_, true, true,
                  records_.ConsoleUserIsAdmin(), records_.ProcessIsAdmin(), L"");
    pipeline.Start();
    for (bool done = false; !done;) {
      std::unique_lock lock(mutex_);
      arrived_.wait(lock, [this] { return !events_.empty(); });
      StageEvent event = std::move(events_.front());
      events_.pop_front();
      lock.unlock();
      done = OnStageEvent(event);
    }
  }  // the pipeline's teardown waits for its workers; the package file is cleaned up
  PrintLine(outcomeLine_);
  return exitCode_;
}

int UnattendedInstall::CheckBeforeInstall() {
  if (!settings_.InstallNew && (Utils::FindProcessByName(L"Quorvane_un_asa.exe") != 0 ||
                                Utils::FindProcessByName(L"Quorvane.exe") != 0)) {
    return Finish(kUnattendedRefused, L"Refused: Vaelquist is running; quit it and try again");
  }
  if (installDir_.empty() || !Utils::CreateDirectoryTree(installDir_)) {
    return Finish(kUnattendedRefused,
                  L"Refused: invalid installation folder \"" + installDir_ + L"\"");
  }
  Utils::HardDiskManager disk;
  disk.CheckFreeSpace(installDir_);  // a failed reading counts as no space
  if (disk.GetFreeBytesAvailableToCaller() < kRequiredFreeBytes) {
    return Finish(kUnattendedRefused, L"Refused: less than 1 GiB free for " + installDir_);
  }
  return kUnattendedInstalled;
}

bool UnattendedInstall::OnStageEvent(const StageEvent& event) {
  InstallerExtras extras = {{L"AB", settings_.GetAbValue()}};
  auto now = ProgressModel::Clock::now();
  if (auto display = progress_.OnStageReport(event.code, event.value, now)) {
    PrintProgress(display->barValue);
  }
  switch (event.code) {
    case DL_CODE_START:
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
      trackInstallerTask(L"下载失败原因", 0, FailureReason(event.value, event.text), extras);
      return false;
    case DL_CODE_FAIL:
      trackInstallerTask(L"下载失败原因", 0, FailureReason(event.value, event.text), extras);
      Finish(kUnattendedDownloadFailed, L"Download failed (code " +
                                            std::to_wstring(static_cast<long>(event.value)) +
                                            L"); nothing was installed in " + installDir_);
      return true;
    case IST_CODE_START:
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
      records_.WriteInstallRecord(installDir_, uninstallEntry_);
      records_.WriteInstallInfo(installDir_);
      Finish(kUnattendedInstalled, L"Installed Vaelquist in " + installDir_);
      return true;
    case IST_CODE_FAIL:
      trackInstallerTask(L"安装失败原因", 0, FailureReason(event.value, event.text), extras);
      Finish(kUnattendedInstallFailed, L"Install failed: " +
                                           (event.text.empty() ? L"安装失败" : event.text) + L" (" +
                                           installDir_ + L")");
      return true;
    case UNIST_CODE_FAIL:
    case UNIST_CODE_ERROR:
      Finish(kUnattendedUninstallFailed, L"The installed version could not be removed (" +
                                             event.text + L"); nothing was installed in " +
                                             installDir_);
      return true;
    default:
      return false;
  }
}

void UnattendedInstall::PrintProgress(int percent) {
  if (percent == printedPercent_)
    return;
  printedPercent_ = percent;
  PrintLine(L"Progress: " + std::to_wstring(percent) + L"%");
}

int UnattendedInstall::Finish(int exitCode, const std::wstring& line) {
  exitCode_ = exitCode;
  outcomeLine_ = line;
  return exitCode;
}
