#include "app/installer_entry.h"

#include "analytics/installer/installer_analytics.h"
#include "app/installer_settings.h"
#include "app/instance_mutex.h"
#include "utils/debug_log.h"

namespace {

const InstallerExtras kDefaultExtras = {{L"AB", L"IN"}};

void LogSettings(const InstallerSettings& s) {
  KT_LOG(L"RunInstaller", __LINE__,
         L"settings: DownloadUrl=%ls DownloadType=%d DownloadScale=%g IsCheckNet=%d "
         L"IsEnableAppAnalytics=%d Language=%d InstallNew=%d CurlReady=%d InstCmd=%ls\r\n",
         s.DownloadUrl.c_str(), s.DownloadType, s.DownloadScale, s.IsCheckNet,
         s.IsEnableAppAnalytics, s.Language, s.InstallNew, s.CurlReady, s.InstCmd.c_str());
}

}  // namespace

int RunInstaller(InstallerSettings& settings, const std::vector<std::wstring>& commandLine,
                 StartupSteps& steps) {
  steps.InstallCrashFilter();
  if (steps.InitHttpLibrary() != 0) {
    settings.CurlReady = false;
    // Analytics is not up yet, so this report reaches nobody; it is kept for the order.
    trackInstallerTask(L"libcurl初始化失败", 0, L"", kDefaultExtras);
  }

  InstanceMutex mutex(kInstanceName);
  mutex.Create();
  if (!mutex.IsHeld()) {
    // The settings stay untouched; a copy tells whether a script is waiting for a line.
    InstallerSettings asked = settings;
    asked.ParseCommandLine(commandLine);
    if (asked.Silent)
      steps.SayAnotherInstanceRuns();
    else
      steps.BringRunningInstallerToFront();
    return kExitAnotherInstance;
  }

  // Analytics sees the configuration file but not yet the command line.
  steps.InitAnalytics();
  settings.ParseCommandLine(commandLine);
  setInstallerAnalyticsEnabled(settings.IsEnableAppAnalytics);
  LogSettings(settings);

  int exitCode = 0;
  const bool windowed = !settings.Silent;
  if (!windowed) {
    exitCode = steps.RunUnattendedInstall();
  } else if (!steps.PrepareSkin() || !steps.CreateMainWindow()) {
    exitCode = kExitNoWindow;
  } else {
    steps.CenterMainWindow();
    steps.RunMainWindowModal();
  }

  if (settings.IsEnableAppAnalytics)
    steps.ReleaseAnalytics();
  steps.CleanupHttpLibrary();
  if (windowed)
    steps.DestroyMainWindow();
  mutex.Release();
  return exitCode;
}

void OnUnhandledException() {
  trackInstallerTask(L"崩溃退出", 0, L"", kDefaultExtras);
  trackInstallerCrash();
}
