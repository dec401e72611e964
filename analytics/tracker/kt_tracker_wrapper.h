// What applications hold: a KtTracker that forwards to the real tracker and turns every
// error of a tracking call into one line ("Failed to trackClick"), so analytics can never
// break its caller.
//
//   TrackerConfig config{.appName = "Quorvane", .appVersion = "1.7.9", .appStore = "web"};
//   std::shared_ptr<KtTrackerWrapper> tracker = KtTrackerWrapper::create(config);
//   tracker->trackTask(KtEventTask{.name = "started"}, KtContextProperties());
//
// Dropping the last pointer shuts the tracker down, which uploads what is still queued.
#pragma once

#include <memory>

#include "analytics/tracker/kt_tracker.h"
#include "analytics/tracker/kt_tracker_impl.h"
#include "analytics/tracker/tracker_config.h"

namespace keltori::tracking {

class KtTrackerWrapper : public KtTracker {
 public:
  // Constructs and initialises a tracker. An init that fails is ignored: the tracker is
  // still usable, if incomplete (without a started core it sends nothing).
  static std::shared_ptr<KtTrackerWrapper> create(const TrackerConfig& config);

  // `impl` may be null: every call then does nothing.
  explicit KtTrackerWrapper(std::unique_ptr<KtTrackerImpl> impl);
  ~KtTrackerWrapper() override;
  KtTrackerWrapper(const KtTrackerWrapper&) = delete;
  KtTrackerWrapper& operator=(const KtTrackerWrapper&) = delete;

  void trackActivity(const KtContextProperties& context) override;
  void trackLaunch(const KtContextProperties& context) override;
  void trackLogin(const KtUser& user, bool success, const std::string& reason,
                  const KtContextProperties& context) override;
  void trackClick(const KtEventClick& event, const KtContextProperties& context) override;
  void trackView(const KtEventView& event, const KtContextProperties& context) override;
  void trackCashier(const KtEventCashier& event, const KtContextProperties& context) override;
  void trackShare(const KtEventShare& event, const KtContextProperties& context) override;
  void trackTask(const KtEventTask& event, const KtContextProperties& context) override;
  void trackFile(const KtEventFile& event, const KtContextProperties& context) override;
  void trackOrder(const KtEventOrder& event, const KtContextProperties& context) override;
  void trackPayment(const KtEventPayment& event, const KtContextProperties& context) override;
  void trackUninstall(const std::string& reason, const KtContextProperties& context) override;
  void trackCrash(const std::string& reason) override;
  void trackUpdate(const KtEventUpdate& event, const KtContextProperties& context) override;
  void trackAppOpenNotification(const KtEventAppOpenNotification* event,
                                const KtContextProperties& context) override;
  void setLocale(const std::string& locale) override;
  std::string getPrimaryDistinctId() override;
  // Always null: the log belongs to the tracker, not to its callers.
  TrackLogger* getLogger() override { return nullptr; }

  // The tracker inside, for tests and for a shutdown that must happen now.
  KtTrackerImpl* impl() const { return impl_.get(); }

  // Whether the calling thread is inside a tracking call or an upload: a crash there must
  // not report through analytics again, whose locks that thread may hold.
  static bool busyOnThisThread();

 private:
  // Runs `call` on the tracker; an exception becomes "Failed to <operation>".
  template <typename Call>
  void guarded(const char* operation, Call&& call);

  std::unique_ptr<KtTrackerImpl> impl_;
};

}  // namespace keltori::tracking
