/*
 * Carries out the installer's start-up steps on this platform: the crash hook, curl's global
 * setup, analytics, the unattended install, and the wizard window through the window module's API
 * table. The window steps depend on their order. PrepareSkin fetches the API and checks the
 * display, and CreateMainWindow builds the window from the settings and records its native id
 * under the instance name. Centering and the modal run then use that window, and DestroyMainWindow
 * undoes both the window and the record. A second process reads the record to raise the running
 * installer's window.
 */
#include "app/installer_startup_steps.h"

#include <curl/curl.h>

#include <cstdio>

#include "analytics/installer/installer_analytics.h"
#include "app/installer_settings.h"
#include "app/instance_mutex.h"
#include "app/unattended_install.h"
#include "app/window_module.h"
#include "download/curl_client.h"
#include "platform/crash_hook.h"
#include "platform/instance_window.h"
#include "platform/text_encoding.h"

void InstallerStartupSteps::InstallCrashFilter() {
  platform::InstallCrashHook(&OnUnhandledException);
}

int InstallerStartupSteps::InitHttpLibrary() {
  // curl_global_init's CURLcode is returned unchanged, so 0 means success; CleanupHttpLibrary is
  // the matching teardown.
  return static_cast<int>(curl_global_init(CURL_GLOBAL_ALL));
}

void InstallerStartupSteps::CleanupHttpLibrary() {
  curl_global_cleanup();
}

namespace {

// The HTTP client's own reports (a failed size probe) go to analytics like the window's.
void ReportDownloadTask(const std::wstring& name, const std::wstring& reason) {
  // Each download report carries a zero value and the fixed AB property; `name` and `reason` pass
  // through unchanged.
  trackInstallerTask(name, 0.0f, reason, {{L"AB", L"IN"}});
}

}  // namespace

void InstallerStartupSteps::InitAnalytics() {
  initInstallerAnalytics(InstallerSettings::Instance().Analytics());
  // From here on, the HTTP client's reports reach analytics through ReportDownloadTask.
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

namespace {

// The record of the running installer's window sits beside its instance lock, by the same
// name.
std::wstring WindowRecordName() {
  // This is kPrefix followed by kInstanceName, the same form InstanceMutex::Create builds from its
  // name.
  return std::wstring(InstanceMutex::kPrefix) + kInstanceName;
}

}  // namespace

void InstallerStartupSteps::BringRunningInstallerToFront() {
  const std::optional<uint64_t> window = platform::RecordedInstanceWindow(WindowRecordName());
  if (!window)
    return;  // its window is not made yet, or it runs without one
  // Without the window module there is nothing to raise, so the step quietly does nothing.
  if (const QuorvaneWindowApi* api = WindowModule::Instance().Api())
    api->activateWindowOfOurs(static_cast<unsigned long>(*window));
}

InstallerStartupSteps::InstallerStartupSteps() = default;

InstallerStartupSteps::~InstallerStartupSteps() {
  DestroyMainWindow();
}

bool InstallerStartupSteps::PrepareSkin() {
  api_ = WindowModule::Instance().Api();
  // The module's Problem text is printed as the reason.
  if (!api_) {
    std::fprintf(stderr, "quorvane-setup: %s\n", WindowModule::Instance().Problem().c_str());
    return false;
  }
  if (api_->useDisplay())
    return true;
  std::fprintf(stderr,
               "quorvane-setup: the installer window needs an X display (set DISPLAY to one "
               "that can be opened), or install without a window with -silent=true\n");
  return false;
}

bool InstallerStartupSteps::CreateMainWindow() {
  InstallerSettings& settings = InstallerSettings::Instance();
  // options holds pointers into these locals and into the settings, so they must outlive the
  // createMainWindow call below.
  const std::wstring abValue = settings.GetAbValue();
  const PipelineOptions pipeline = settings.Pipeline();
  QuorvaneMainWindowOptions options = {};
  options.downloadUrl = settings.DownloadUrl.c_str();
  options.downloadScale = settings.DownloadScale;
  options.isCheckNet = settings.IsCheckNet;
  options.installNew = settings.InstallNew;
  options.abValue = abValue.c_str();
  options.language = settings.Language;
  options.agreementUrl = settings.AgreementUrl.c_str();
  options.installDir = settings.InstallDir.c_str();
  // The window reports a language pick through this callback, which writes it back into the shared
  // settings.
  options.languageApplied = [](int index) { InstallerSettings::Instance().Language = index; };
  options.pipeline = &pipeline;
  window_ = api_->createMainWindow(&options);
  if (api_->created(window_)) {
    // A zero native id is not recorded, so windowRecorded_ stays false and nothing is forgotten
    // later.
    if (const unsigned long native = api_->nativeWindow(window_))
      windowRecorded_ = platform::RecordInstanceWindow(WindowRecordName(), native);
    return true;
  }
  const std::wstring why = api_->creationError(window_);
  std::fprintf(stderr, "quorvane-setup: the installer window cannot be shown: %s\n",
               why.empty() ? "the window system refused it" : platform::WideToUtf8(why).c_str());
  return false;
}

void InstallerStartupSteps::CenterMainWindow() {
  api_->centerWindow(window_);
}

void InstallerStartupSteps::RunMainWindowModal() {
  api_->runModal(window_);
}

void InstallerStartupSteps::DestroyMainWindow() {
  // Each part is undone at most once: the flag and the pointer are cleared, so the destructor's
  // call after an explicit one does nothing.
  if (windowRecorded_)
    platform::ForgetInstanceWindow(WindowRecordName());
  windowRecorded_ = false;
  if (window_)
    api_->destroyMainWindow(window_);
  window_ = nullptr;
}
