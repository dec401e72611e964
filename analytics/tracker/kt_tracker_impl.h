// The tracker itself: identity and files, the checks and properties of every event kind,
// and when records are uploaded. Its checks throw KtException; applications reach it only
// through KtTrackerWrapper.
#pragma once

#include <memory>
#include <string>

#include "analytics/core/properties_node.h"
#include "analytics/tracker/device_description.h"
#include "analytics/tracker/kt_tracker.h"
#include "analytics/tracker/native_track_logger.h"
#include "analytics/tracker/tracker_config.h"
#include "analytics/tracker/tracker_files.h"
#include "analytics/tracker/tracker_identity.h"
#include "analytics/tracker/tracker_sender.h"

namespace keltori::tracking {

class KtTrackerImpl : public KtTracker {
 public:
  explicit KtTrackerImpl(TrackerConfig config);
  // Saves the identity, uploads what is pending (the last chance of a short-lived process)
  // and shuts the core down, which keeps what could not be uploaded for the next run.
  ~KtTrackerImpl() override;
  KtTrackerImpl(const KtTrackerImpl&) = delete;
  KtTrackerImpl& operator=(const KtTrackerImpl&) = delete;

  // Finds the files, loads the identity, starts the core and registers the properties
  // every event carries. Throws KtException when the configuration is incomplete or the
  // core refuses to start; the tracker then stays usable but sends nothing.
  void init();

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
  TrackLogger* getLogger() override { return logger_.get(); }

  // Records queued since the last successful upload.
  int pendingCount() const { return sender_->pending(); }
  const TrackerFiles& files() const { return files_; }

 private:
  using PropertiesNode = analytics_core::PropertiesNode;

  // Adds the context properties of `type` and queues the record; it waits for the next
  // immediate send (deferred) or goes out now (immediate).
  void trackDeferred(const char* eventName, PropertiesNode properties,
                     const KtContextProperties& context, KtEventType type);
  void trackImmediate(const char* eventName, PropertiesNode properties,
                      const KtContextProperties& context, KtEventType type);

  void checkConfig() const;
  void registerSuperProperties();
  void registerLocale();
  // The profile after an activity (`full`) or a launch (visit times only).
  void updateVisitProfile(bool full);
  void updatePaidProfile(float paidAmount);

  TrackerConfig config_;
  TrackerFiles files_;
  TrackerIdentity identity_;
  OsDescription os_;
  std::string locale_;
  std::unique_ptr<NativeTrackLogger> logger_;
  std::shared_ptr<TrackerSender> sender_;
  bool coreStarted_ = false;
};

}  // namespace keltori::tracking
