/*
 * Turns each typed event record into the property node the core receives, under the product's
 * keys. Each public builder first checks its record's required fields through Require, which
 * throws KtException naming the tracking operation. It then writes the required keys and adds
 * optional ones through the SetIf helpers, which skip empty strings, unset optionals and, for some
 * amounts, values not above zero. Every builder except UpdateProperties sets "$is_first_time" =
 * true; UpdateProperties does so only for UpgrateEnd. AddContextProperties writes the caller's
 * per-kind context values into a node, formatting date-times with LocalTimeText.
 */
#include "analytics/tracker/event_properties.h"

#include <cstdio>
#include <ctime>

#include "analytics/tracker/kt_exception.h"

namespace keltori::tracking {

namespace {

constexpr char kFirstTime[] = "$is_first_time";
// Decides how a KtDateTime is read in SetContextValue: a value at or above it is taken as
// milliseconds, a value below it as seconds.
constexpr int64_t kMillisecondsFrom = 157789440000;

// The SetIf overloads choose by the field's type: a string counts as set when it is non-empty, an
// optional when it holds a value. An unset field leaves its key out of the node rather than
// sending an empty or zero value.
void SetIfSet(PropertiesNode& node, const std::string& key, const std::string& value) {
  if (!value.empty())
    node.SetString(key, value);
}

void SetIfSet(PropertiesNode& node, const std::string& key, const std::optional<int>& value) {
  if (value)
    node.SetNumber(key, static_cast<int32_t>(*value));
}

// Widening float to double keeps the float's exact binary value, so 0.1f is sent as about
// 0.10000000149, not 0.1.
void SetIfSet(PropertiesNode& node, const std::string& key, const std::optional<float>& value) {
  if (value)
    node.SetNumber(key, static_cast<double>(*value));
}

// Used for amounts whose default is 0: zero and negatives both count as absent, so curPaidAmount =
// 0 sends no key.
void SetIfPositive(PropertiesNode& node, const std::string& key, float value) {
  if (value > 0)
    node.SetNumber(key, static_cast<double>(value));
}

// Results other than Success, Cancelled and Fail are not sent.
void SetDefiniteResult(PropertiesNode& node, const std::string& key,
                       const std::optional<KtResult>& result) {
  // Takes codes 0 to 2 only; Unknown (3) and an unset optional both leave the key out. The range
  // test runs before toString, so an out-of-range code is dropped instead of throwing.
  if (result && static_cast<int>(*result) >= 0 && static_cast<int>(*result) <= 2)
    node.SetString(key, toString(*result));
}

// The node a builder has started is discarded with the exception, so a refused record produces no
// properties at all.
void Require(bool condition, const char* function, const std::string& message) {
  if (!condition)
    KT_THROW(function, message);
}

// Dispatches on the variant's alternative; the final branch is the list of strings, the only
// alternative left after the four tests.
void SetContextValue(PropertiesNode& node, const std::string& key, const KtPropertyValue& value) {
  if (const bool* flag = std::get_if<bool>(&value)) {
    node.SetBool(key, *flag);
  } else if (const KtDateTime* time = std::get_if<KtDateTime>(&value)) {
    // Worked case: 1700000000123 is at or above the threshold, giving 1700000000 seconds and 123
    // milliseconds. 1700000000 is below it, so it is taken as seconds, with milliseconds 0.
    bool inMilliseconds = time->value >= kMillisecondsFrom;
    int64_t seconds = inMilliseconds ? time->value / 1000 : time->value;
    int milliseconds = inMilliseconds ? static_cast<int>(time->value % 1000) : 0;
    node.SetString(key, LocalTimeText(seconds, milliseconds));
  } else if (const double* number = std::get_if<double>(&value)) {
    node.SetNumber(key, *number);
  } else if (const std::string* text = std::get_if<std::string>(&value)) {
    node.SetString(key, *text);
  } else {
    node.SetList(key, std::get<std::vector<std::string>>(value));
  }
}

// "kt_update_result" of an update event: the result's text, empty without one.
std::string UpdateResultText(const std::optional<KtUpdateResult>& result) {
  // An UpdateCheck without a result therefore still sends the kt_update_result key, with empty
  // text, instead of leaving it out.
  return result ? toString(*result) : "";
}

}  // namespace

PropertiesNode ClickProperties(const KtEventClick& event) {
  // clickType has no unset state, so it is sent every time; its toString throws for a value
  // outside ClickType.
  Require(!event.name.empty(), "trackClick", "ktEventClick.name is empty");
  PropertiesNode node;
  node.SetString("kt_name", event.name);
  node.SetString("kt_click_type", toString(event.clickType));
  SetIfSet(node, "kt_aname", event.aname);
  SetIfSet(node, "kt_title", event.title);
  SetIfSet(node, "kt_position", event.position);
  SetIfSet(node, "kt_module", event.module);
  SetIfSet(node, "kt_tab_name", event.tabName);
  SetIfSet(node, "kt_tab_index", event.tabIndex);
  SetIfSet(node, "kt_banner_name", event.bannerName);
  SetIfSet(node, "kt_banner_index", event.bannerIndex);
  node.SetBool(kFirstTime, true);
  return node;
}

PropertiesNode ViewProperties(const KtEventView& event) {
  Require(!event.name.empty(), "trackView", "ktEventView.name is empty");
  PropertiesNode node;
  node.SetString("kt_name", event.name);
  SetIfSet(node, "kt_aname", event.aname);
  SetIfSet(node, "kt_title", event.title);
  SetIfSet(node, "kt_position", event.position);
  node.SetBool(kFirstTime, true);
  return node;
}

PropertiesNode CashierProperties(const KtEventCashier& event) {
  Require(!event.cashierName.empty(), "trackCashier", "ktEventCashier.kt_cashier_name is empty");
  PropertiesNode node;
  node.SetString("kt_cashier_name", event.cashierName);
  SetIfSet(node, "kt_cashier_title", event.cashierTitle);
  SetIfSet(node, "kt_subitem", event.subitem);
  node.SetBool(kFirstTime, true);
  return node;
}

// No field is required: a record left entirely empty still yields a node holding only
// "$is_first_time".
PropertiesNode ShareProperties(const KtEventShare& event) {
  PropertiesNode node;
  SetIfSet(node, "kt_aname", event.aname);
  SetIfSet(node, "kt_channel", event.channel);
  SetIfSet(node, "kt_position", event.position);
  SetIfSet(node, "kt_shared_name", event.sharedName);
  // Unlike TaskProperties and FileProperties, any in-range KtResult is sent here, Unknown
  // included; an out-of-range value throws in toString.
  if (event.result)
    node.SetString("kt_result", toString(*event.result));
  node.SetBool(kFirstTime, true);
  return node;
}

PropertiesNode TaskProperties(const KtEventTask& event) {
  Require(!event.name.empty(), "trackTask", "ktEventTask.name is empty");
  PropertiesNode node;
  node.SetString("kt_task_name", event.name);
  SetIfSet(node, "kt_task_elapsed", event.elapsed);
  SetDefiniteResult(node, "kt_task_result", event.result);
  SetIfSet(node, "kt_aname", event.aname);
  SetIfSet(node, "kt_reason", event.reason);
  node.SetBool(kFirstTime, true);
  return node;
}

PropertiesNode FileProperties(const KtEventFile& event) {
  Require(!event.aname.empty(), "trackFile", "ktEventFile.aname is empty");
  PropertiesNode node;
  node.SetString("kt_aname", event.aname);
  // io goes through toString, which throws for anything but Input or Output. The result below is
  // instead dropped quietly when it is out of range.
  if (event.io)
    node.SetString("kt_io", toString(*event.io));
  SetDefiniteResult(node, "kt_result", event.result);
  SetIfSet(node, "kt_name", event.name);
  SetIfSet(node, "kt_ext", event.ext);
  SetIfSet(node, "kt_duration", event.duration);
  SetIfSet(node, "kt_width", event.width);
  SetIfSet(node, "kt_height", event.height);
  SetIfSet(node, "kt_depth", event.depth);
  SetIfSet(node, "kt_fps", event.fps);
  SetIfSet(node, "kt_bps", event.bps);
  // Sent only when set and above zero, so a size of 0 leaves kt_size out.
  if (event.size)
    SetIfPositive(node, "kt_size", *event.size);
  node.SetBool(kFirstTime, true);
  return node;
}

PropertiesNode OrderProperties(const KtEventOrder& event) {
  constexpr const char* kFunction = "trackOrder";
  Require(!event.suitId.empty(), kFunction, "ktEventOrder.ktSuitId is empty");
  // Checked before the toString call below, which dereferences currency.
  Require(event.currency.has_value(), kFunction, "ktEventOrder.ktCurrency is nullptr");
  // Both amounts must be strictly above zero, so either one at 0 throws. curOriginalAmount and
  // curPaidAmount are not checked; they are left out when not positive.
  Require(event.originalAmount > 0 && event.paidAmount > 0, kFunction,
          "ktEventOrder.originalAmount is less than zero");
  PropertiesNode node;
  node.SetString("kt_suit_id", event.suitId);
  node.SetString("kt_currency", toString(*event.currency));
  node.SetNumber("kt_paid_amount", static_cast<double>(event.paidAmount));
  node.SetNumber("kt_original_amount", static_cast<double>(event.originalAmount));
  node.SetBool(kFirstTime, true);
  SetIfSet(node, "kt_order_id", event.orderId);
  SetIfSet(node, "kt_subitem", event.subitem);
  SetIfSet(node, "kt_sku", event.sku);
  SetIfSet(node, "kt_campaign_code", event.campaignCode);
  SetIfSet(node, "kt_voucher_id", event.voucherId);
  SetIfSet(node, "kt_cashier_name", event.cashierName);
  SetIfSet(node, "kt_cashier_title", event.cashierTitle);
  SetIfPositive(node, "kt_cur_original_amount", event.curOriginalAmount);
  SetIfPositive(node, "kt_cur_paid_amount", event.curPaidAmount);
  return node;
}

PropertiesNode PaymentProperties(const KtEventPayment& event) {
  constexpr const char* kFunction = "trackPayment";
  Require(!event.orderId.empty(), kFunction, "ktEventPayment.ktOrderId is empty");
  // Zero amounts pass here, whereas OrderProperties requires both to be above zero.
  Require(event.paidAmount >= 0, kFunction,
          "paidAmount = " + std::to_string(event.paidAmount) + " is invalid");
  Require(event.originalAmount >= 0, kFunction,
          "originalAmount = " + std::to_string(event.originalAmount) + " is invalid");
  // An unset result compares unequal to both values and throws as well, which makes the later
  // dereference of result sound.
  Require(event.result == KtResult::Success || event.result == KtResult::Fail, kFunction,
          "ktEventPayment.result is invalid");
  PropertiesNode node;
  node.SetString("kt_order_id", event.orderId);
  // Platform and currency are sent whenever the caller named them.
  if (event.paidPlatform)
    node.SetString("kt_paid_platform", toString(*event.paidPlatform));
  if (event.currency)
    node.SetString("kt_currency", toString(*event.currency));
  node.SetNumber("kt_paid_amount", static_cast<double>(event.paidAmount));
  node.SetNumber("kt_original_amount", static_cast<double>(event.originalAmount));
  node.SetString("kt_result", toString(*event.result));
  node.SetBool(kFirstTime, true);
  SetIfSet(node, "kt_suit_id", event.suitId);
  if (event.iapType)
    node.SetString("kt_iap_type", toString(*event.iapType));
  SetIfSet(node, "kt_subitem", event.subitem);
  SetIfSet(node, "kt_sku", event.sku);
  SetIfSet(node, "kt_voucher_id", event.voucherId);
  SetIfSet(node, "kt_used_voucher_id", event.usedVoucherId);
  SetIfSet(node, "kt_campaign_code", event.campaignCode);
  SetIfSet(node, "kt_cashier_name", event.cashierName);
  SetIfSet(node, "kt_cashier_title", event.cashierTitle);
  SetIfPositive(node, "kt_cur_original_amount", event.curOriginalAmount);
  SetIfPositive(node, "kt_cur_paid_amount", event.curPaidAmount);
  return node;
}

PropertiesNode UpdateProperties(const KtEventUpdate& event) {
  constexpr const char* kFunction = "trackUpdate";
  PropertiesNode node;
  // toString runs first, so an out-of-range op throws before the end checks.
  node.SetString("kt_update_op", toString(event.op));
  // Both end operations need a result and an elapsed time; a start operation sends only
  // kt_update_op.
  bool ends = event.op == KtUpdateOp::DownloadEnd || event.op == KtUpdateOp::UpgrateEnd;
  if (ends) {
    Require(event.result.has_value(), kFunction, "Unknown updateResultInfo info");
    Require(event.elapsed.has_value(), kFunction, "invalid elapsed info");
  }
  // Worked cases: UpdateCheck sends kt_update_op and kt_update_result; DownloadEnd adds
  // kt_elapsed; UpgrateEnd adds kt_elapsed and "$is_first_time".
  if (event.op == KtUpdateOp::UpdateCheck || ends)
    node.SetString("kt_update_result", UpdateResultText(event.result));
  if (event.op == KtUpdateOp::UpgrateEnd)
    node.SetBool(kFirstTime, true);
  // The dereference of elapsed relies on the Require above, which throws for an end operation
  // without elapsed.
  if (ends)
    node.SetNumber("kt_elapsed", static_cast<double>(*event.elapsed));
  return node;
}

PropertiesNode AppOpenNotificationProperties(const KtEventAppOpenNotification* event) {
  constexpr const char* kFunction = "trackAppOpenNotification";
  // The null check must come before the field checks, because they dereference event.
  Require(event != nullptr, kFunction, "&appOpenNotification is nullptr");
  Require(!event->planId.empty(), kFunction, "planID is emptry");
  Require(!event->planType.empty(), kFunction, "planType is emptry");
  Require(!event->msgTitle.empty(), kFunction, "msgTitle is emptry");
  PropertiesNode node;
  node.SetString("$sf_msg_title", event->msgTitle);
  node.SetString("$sf_plan_id", event->planId);
  node.SetString("$sf_plan_type", event->planType);
  node.SetBool(kFirstTime, true);
  SetIfSet(node, "$sf_msg_content", event->msgContent);
  SetIfSet(node, "$sf_link_url", event->linkUrl);
  SetIfSet(node, "$sf_audience_id", event->audienceId);
  SetIfSet(node, "$sf_plan_strategy_id", event->planStrategyId);
  SetIfSet(node, "$sf_strategy_unit_id", event->strategyUnitId);
  return node;
}

bool AddContextProperties(PropertiesNode& properties, const KtContextProperties& context,
                          KtEventType type) {
  // getEventProperties throws KtException for a type outside 0 to 14.
  const std::vector<KtContextProperty>& entries =
      context.getEventProperties(static_cast<int>(type));
  // Entries keep the order in which they were registered. Their values are non-null, because add
  // creates each one with make_shared.
  for (const KtContextProperty& entry : entries)
    SetContextValue(properties, entry.key, *entry.value);
  // The result says only whether any entry was written, not whether any key in the node changed.
  return !entries.empty();
}

std::string LocalTimeText(int64_t seconds, int milliseconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  // localtime_r is the POSIX thread-safe form; it applies the machine's current time zone to the
  // seconds.
  localtime_r(&time, &local);
  // 64 bytes is well above the 23 characters the format produces for a four-digit year.
  char text[64];
  // struct tm counts years from 1900 and months from 0, hence the offsets. Milliseconds of 7 print
  // as ".007".
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                milliseconds);
  return text;
}

}  // namespace keltori::tracking
