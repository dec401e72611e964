#include "app/installer_startup_steps.h"

#include <curl/curl.h>

#include "analytics/installer/installer_analytics.h"
#include "app/installer_settings.h"
#include "app/unattended_install.h"
#include "download/curl_client.h"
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

namespace {

// The HTTP client's own reports (a failed size probe) go to analytics like the window's.
void ReportDownloadTask(const std::wstring& name, const std::wstring& reason) {
  trackInstallerTask(name, 0.0f, reason, {{L"AB", L"IN"}});
}

}  // namespace

void InstallerStartupSteps::InitAnalytics() {
  initInstallerAnalytics();
  CurlClient::SetReportHook(&ReportDownloadTask);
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
