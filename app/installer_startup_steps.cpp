#include "app/installer_startup_steps.h"

#include <curl/curl.h>

#include <cstdio>

#include "analytics/installer/installer_analytics.h"
#include "app/installer_settings.h"
#include "app/unattended_install.h"
#include "download/curl_client.h"
#include "platform/crash_hook.h"
#include "platform/text_encoding.h"
#include "platform/x11_windows.h"
#include "ui/main_wnd.h"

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
  initInstallerAnalytics(InstallerSettings::Instance().Analytics());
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

InstallerStartupSteps::InstallerStartupSteps() = default;

InstallerStartupSteps::~InstallerStartupSteps() = default;

bool InstallerStartupSteps::PrepareSkin() {
  if (platform::UseX11Windows())
    return true;
  std::fprintf(stderr,
               "quorvane-setup: the installer window needs an X display (set DISPLAY to one "
               "that can be opened), or install without a window with -silent=true\n");
  return false;
}

bool InstallerStartupSteps::CreateMainWindow() {
  InstallerSettings& settings = InstallerSettings::Instance();
  MainWndSettings options;
  options.downloadUrl = settings.DownloadUrl;
  options.downloadScale = settings.DownloadScale;
  options.isCheckNet = settings.IsCheckNet;
  options.installNew = settings.InstallNew;
  options.abValue = settings.GetAbValue();
  options.language = settings.Language;
  options.agreementUrl = settings.AgreementUrl;
  options.installDir = settings.InstallDir;
  options.languageApplied = [](int index) { InstallerSettings::Instance().Language = index; };
  options.pipeline = settings.Pipeline();
  window_ = std::make_unique<CMainWnd>(std::move(options));
  if (window_->CreateMainWindow() != nullptr)
    return true;
  const std::wstring why = window_->CreationError();
  std::fprintf(stderr, "quorvane-setup: the installer window cannot be shown: %s\n",
               why.empty() ? "the window system refused it" : platform::WideToUtf8(why).c_str());
  return false;
}

void InstallerStartupSteps::CenterMainWindow() {
  window_->CenterWindow();
}

void InstallerStartupSteps::RunMainWindowModal() {
  window_->ShowModal();
}

void InstallerStartupSteps::DestroyMainWindow() {
  window_.reset();
}
