#include "app/installer_startup_steps.h"

#include <curl/curl.h>

#include "analytics/installer/installer_analytics.h"
#include "app/installer_settings.h"
#include "app/unattended_install.h"
#include "platform/crash_hook.h"

void InstallerStartupSteps::InstallCrashFilter() {
  platform::InstallCrashHook(&OnUnhandledException);
}

int InstallerStartupSteps::InitHttpLibrary() {
  return static_cast<int>(curl_global_init(CURL_GLOBAL_ALL));
}

void InstallerStartupSteps::CleanupHttpLibrary() {
  curl_global_cleanup();
}

void InstallerStartupSteps::InitAnalytics() {
  initInstallerAnalytics();
}

void InstallerStartupSteps::ReleaseAnalytics() {
  shutdownInstallerAnalytics();
}

int InstallerStartupSteps::RunUnattendedInstall() {
  return UnattendedInstall(InstallerSettings::Instance()).Run();
}

void InstallerStartupSteps::SayAnotherInstanceRuns() {
  UnattendedInstall::SayAnotherInstallerRuns();
}
