#include "analytics/installer/installer_analytics.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "analytics/tracker/kt_exception.h"
#include "analytics/tracker/kt_tracker_wrapper.h"
#include "platform/text_encoding.h"
#include "utils/debug_log.h"

using keltori::tracking::ClickType;
using keltori::tracking::KtContextProperties;
using keltori::tracking::KtEventType;
using keltori::tracking::KtResult;
using keltori::tracking::KtTrackerWrapper;

namespace {

// The process-wide tracker. Reports come from the UI thread, the HTTP client's worker and
// the crash filter, so the pointer is only copied under the lock; the calls run outside it.
std::mutex g_trackerMutex;
std::shared_ptr<KtTrackerWrapper> g_tracker;
std::atomic<bool> g_enabled{false};

std::string Utf8(const std::wstring& text) {
  return platform::WideToBytes(text, platform::kCodePageUtf8);
}

// The tracker, when analytics is on and one exists. A thread already inside analytics (a
// crash there) gets none, since it may hold the locks a report would need.
std::shared_ptr<KtTrackerWrapper> ReportingTracker() {
  if (!g_enabled || KtTrackerWrapper::busyOnThisThread())
    return nullptr;
  std::lock_guard lock(g_trackerMutex);
  return g_tracker;
}

// Drops the process-wide pointer; the last holder's release uploads what is queued and keeps
// the rest for the next run.
void ReleaseTracker() {
  std::shared_ptr<KtTrackerWrapper> released;
  {
    std::lock_guard lock(g_trackerMutex);
    released.swap(g_tracker);
  }
}

// A tracker still held when the process exits (analytics switched off on the command line
// after it was created) is released before the analytics core's own statics are destroyed.
void ReleaseAtExit() {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(&ReleaseTracker); });
}

// The A/B group of the extras, for `type` only. A value the A/B rule refuses is left out;
// the report goes out without it.
KtContextProperties ContextFor(const InstallerExtras& extras, KtEventType type) {
  KtContextProperties context;
  auto ab = extras.find(L"AB");
  if (ab == extras.end())
    return context;
  std::string value = Utf8(ab->second);
  try {
    if (keltori::tracking::isValidABValue(value))
      context.setProperty(value, {static_cast<int>(type)});
  } catch (const keltori::tracking::KtException& error) {
    KT_LOG(L"ContextFor", __LINE__, L"A/B value \"%hs\" left out: %hs\r\n", value.c_str(),
           error.what());
  }
  return context;
}

}  // namespace

void initInstallerAnalytics(const AnalyticsOptions& options) {
  g_enabled = options.enabled;
  if (!options.enabled)
    return;
  keltori::tracking::TrackerConfig config;
  config.appName = Utf8(options.appName);
  config.appVersion = Utf8(options.appVersion);
  config.appStore = Utf8(options.appStore);
  config.dlAppId = Utf8(options.dlAppId);
  config.dlAppVersion = Utf8(options.dlAppVersion);
  config.edition = keltori::tracking::KtEdition::China;
  config.serverUrl = Utf8(options.serverUrl);
  {
    // One tracker per run: a second one would share, and at its end shut down, the
    // process-wide analytics core of the first.
    std::lock_guard lock(g_trackerMutex);
    if (g_tracker)
      return;
    g_tracker = KtTrackerWrapper::create(config);
  }
  ReleaseAtExit();
}

void setInstallerAnalyticsEnabled(bool enabled) {
  g_enabled = enabled;
}

void trackInstallerTask(const std::wstring& name, float elapsedSeconds, const std::wstring& reason,
                        InstallerExtras extras) {
  std::shared_ptr<KtTrackerWrapper> tracker = ReportingTracker();
  if (!tracker)
    return;
  keltori::tracking::KtEventTask event;
  event.name = Utf8(name);
  event.reason = Utf8(reason);
  event.elapsed = elapsedSeconds;
  event.result = KtResult::Success;
  tracker->trackTask(event, ContextFor(extras, KtEventType::Task));
}

void trackInstallerClick(const std::wstring& name, InstallerExtras extras) {
  std::shared_ptr<KtTrackerWrapper> tracker = ReportingTracker();
  if (!tracker)
    return;
  keltori::tracking::KtEventClick event;
  event.name = Utf8(name);
  event.clickType = ClickType::Button;
  tracker->trackClick(event, ContextFor(extras, KtEventType::Click));
}

void trackInstallerView(InstallerExtras extras) {
  std::shared_ptr<KtTrackerWrapper> tracker = ReportingTracker();
  if (!tracker)
    return;
  keltori::tracking::KtEventView event;
  event.name = "安装中";
  tracker->trackView(event, ContextFor(extras, KtEventType::View));
}

void trackInstallerCrash() {
  std::shared_ptr<KtTrackerWrapper> tracker = ReportingTracker();
  if (!tracker)
    return;
  // The process ends right after the crash filter, before any send thread could finish and
  // without the usual shutdown: upload now, and keep what fails for the next run. The filter
  // runs on the small crash stack; the upload gets a thread with a stack of full size.
  try {
    std::thread([tracker = std::move(tracker)]() mutable {
      tracker->trackCrash("崩溃");
      tracker.reset();
      ReleaseTracker();
    }).join();
  } catch (const std::system_error&) {
    // No thread to be had: the crash goes unreported rather than crash the filter itself.
  }
}

void shutdownInstallerAnalytics() {
  ReleaseTracker();
}
