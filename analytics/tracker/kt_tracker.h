// The product-level analytics interface. Callers describe what happened as a typed event
// record; the tracker checks it, turns it into properties with the product's keys, adds
// the context properties the caller attached for that kind of event, and hands it to the
// analytics core under a fixed event name. Applications hold a KtTrackerWrapper, which
// never lets an error of a tracking call reach them.
#pragma once

#include <string>

#include "analytics/tracker/kt_context_properties.h"
#include "analytics/tracker/kt_events.h"
#include "analytics/tracker/track_logger.h"

namespace keltori::tracking {

class KtTracker {
 public:
  virtual ~KtTracker() = default;

  // Uploaded at once: activity (start of use), launch, login, payment, uninstall, crash,
  // update. The others wait in the core's queue for the next immediate upload or shutdown.
  virtual void trackActivity(const KtContextProperties& context) = 0;
  virtual void trackLaunch(const KtContextProperties& context) = 0;
  virtual void trackLogin(const KtUser& user, bool success, const std::string& reason,
                          const KtContextProperties& context) = 0;
  virtual void trackClick(const KtEventClick& event, const KtContextProperties& context) = 0;
  virtual void trackView(const KtEventView& event, const KtContextProperties& context) = 0;
  virtual void trackCashier(const KtEventCashier& event, const KtContextProperties& context) = 0;
  virtual void trackShare(const KtEventShare& event, const KtContextProperties& context) = 0;
  virtual void trackTask(const KtEventTask& event, const KtContextProperties& context) = 0;
  virtual void trackFile(const KtEventFile& event, const KtContextProperties& context) = 0;
  virtual void trackOrder(const KtEventOrder& event, const KtContextProperties& context) = 0;
  virtual void trackPayment(const KtEventPayment& event, const KtContextProperties& context) = 0;
  virtual void trackUninstall(const std::string& reason, const KtContextProperties& context) = 0;
  // The process ends next: one upload attempt, and no upload after it; what does not go
  // out is kept for the next run when the tracker is destroyed.
  virtual void trackCrash(const std::string& reason) = 0;
  virtual void trackUpdate(const KtEventUpdate& event, const KtContextProperties& context) = 0;
  virtual void trackAppOpenNotification(const KtEventAppOpenNotification* event,
                                        const KtContextProperties& context) = 0;
  // A locale such as "zh_CN" that overrides the user's for the locale properties.
  virtual void setLocale(const std::string& locale) = 0;
  // The device's id, kept across logins and logouts.
  virtual std::string getPrimaryDistinctId() = 0;
  virtual TrackLogger* getLogger() = 0;
};

}  // namespace keltori::tracking
