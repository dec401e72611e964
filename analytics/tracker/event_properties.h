// The properties each kind of event record becomes. A record that breaks its kind's rules
// throws KtException naming the tracking operation ("trackClick", ...), so nothing of it is
// sent.
#pragma once

#include <cstdint>
#include <string>

#include "analytics/core/properties_node.h"
#include "analytics/tracker/kt_context_properties.h"
#include "analytics/tracker/kt_events.h"

namespace keltori::tracking {

using analytics_core::PropertiesNode;

PropertiesNode ClickProperties(const KtEventClick& event);
PropertiesNode ViewProperties(const KtEventView& event);
PropertiesNode CashierProperties(const KtEventCashier& event);
PropertiesNode ShareProperties(const KtEventShare& event);
PropertiesNode TaskProperties(const KtEventTask& event);
PropertiesNode FileProperties(const KtEventFile& event);
PropertiesNode OrderProperties(const KtEventOrder& event);
PropertiesNode PaymentProperties(const KtEventPayment& event);
PropertiesNode UpdateProperties(const KtEventUpdate& event);
PropertiesNode AppOpenNotificationProperties(const KtEventAppOpenNotification* event);

// Adds the context properties registered for `type`, in the order they were set; whether
// there were any.
bool AddContextProperties(PropertiesNode& properties, const KtContextProperties& context,
                          KtEventType type);

// "YYYY-MM-DD hh:mm:ss.mmm" in local time.
std::string LocalTimeText(int64_t seconds, int milliseconds);

}  // namespace keltori::tracking
