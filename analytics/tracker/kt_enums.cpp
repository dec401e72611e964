/*
 * Maps each tracker enumeration to the text sent or logged for it, through one helper, TextOf,
 * that indexes a fixed table. Each table lists its texts in the order of the enumerators' values,
 * starting at the enumeration's first value, so a text's position is its value minus that start. A
 * value outside the table throws KtException from "toString". The message is built from a prefix,
 * the number and a suffix.
 */
#include "analytics/tracker/kt_enums.h"

#include <array>
#include <string_view>

#include "analytics/tracker/kt_exception.h"

namespace keltori::tracking {

namespace {

// The text of `value` in a table that starts at `first`; otherwise `prefix` + the number +
// `suffix` as the error (or `prefix` alone when the message names no number).
template <typename Enum, size_t N>
std::string TextOf(Enum value, const std::array<std::string_view, N>& texts, int first,
                   std::string_view prefix, std::string_view suffix = "]!") {
  // Worked case: KtIapType::Consumable is 1 with first 1, giving index 0 and the text
  // "Consumable". A KtIapType holding 0 gives -1 and throws "Unknown ktIapType [0]!".
  int index = static_cast<int>(value) - first;
  if (index >= 0 && index < static_cast<int>(N))
    return std::string(texts[static_cast<size_t>(index)]);
  std::string message(prefix);
  // KtIoType passes an empty suffix, so its message is the prefix alone, without the number.
  if (!suffix.empty())
    message += std::to_string(static_cast<int>(value)) + std::string(suffix);
  KT_THROW("toString", message);
}

}  // namespace

std::string toString(KtEventType value) {
  // Fifteen entries to match kEventTypeCount; a new event kind needs its text added here at the
  // position of its value.
  static constexpr std::array<std::string_view, 15> kTexts = {
      "Activity", "PaLaunchPal", "Login",  "Click",   "View",
      "Cashier",  "Share",       "Task",   "File",    "Order",
      "Payment",  "Uninstall",   "Update", "Crashed", "AppOpenNotification"};
  return TextOf(value, kTexts, 0, "Unknown Event [");
}

std::string toString(KtEdition value) {
  static constexpr std::array<std::string_view, 2> kTexts = {"china", "overseas"};
  return TextOf(value, kTexts, 0, "Unknown edition [");
}

std::string toString(KtResult value) {
  static constexpr std::array<std::string_view, 4> kTexts = {"Success", "Cancelled", "Fail",
                                                             "Unknown"};
  return TextOf(value, kTexts, 0, "Unknown task result [");
}

std::string toString(ClickType value) {
  static constexpr std::array<std::string_view, 5> kTexts = {"Button", "Banner", "Tutorial", "File",
                                                             "Others"};
  return TextOf(value, kTexts, 0, "Unknown ClickType [");
}

std::string toString(KtIoType value) {
  static constexpr std::array<std::string_view, 2> kTexts = {"Input", "Output"};
  return TextOf(value, kTexts, 0, "the io type is invalid", "");
}

std::string toString(KtCurrency value) {
  static constexpr std::array<std::string_view, 11> kTexts = {
      "CNY", "USD", "EUR", "HKD", "TWD", "MOP", "SGD", "JPY", "KRW", "INR", "GBP"};
  return TextOf(value, kTexts, 0, "Unknown currency [");
}

std::string toString(KtPaidPlatform value) {
  static constexpr std::array<std::string_view, 10> kTexts = {
      "Alipay",    "WeChatPay", "PayPal",   "Tenpay", "CIECC",
      "GooglePay", "HuaweiPay", "AppleIAP", "Paddle", "ChinaUnionPay"};
  return TextOf(value, kTexts, 0, "Unknown paid platform [");
}

std::string toString(KtIapType value) {
  static constexpr std::array<std::string_view, 4> kTexts = {"Consumable", "NonConsumable",
                                                             "AutoRenewable", "NonRenewable"};
  // KtIapType starts at 1, so this table is read with an offset of one.
  return TextOf(value, kTexts, 1, "Unknown ktIapType [");
}

std::string toString(KtUpdateOp value) {
  static constexpr std::array<std::string_view, 5> kTexts = {
      "UpdateCheck", "DownloadStart", "DownloadEnd", "UpgrateStart", "UpgrateEnd"};
  return TextOf(value, kTexts, 0, "Unknown KtUpdateOp [");
}

std::string toString(KtUpdateResult value) {
  // The first two texts match KtResult's, but Fail sits at position 3 here and at position 2
  // there.
  static constexpr std::array<std::string_view, 6> kTexts = {"Success", "Cancelled", "Timeout",
                                                             "Fail",    "Latest",    "Updateable"};
  return TextOf(value, kTexts, 0, "Unknown KtUpdateResult [");
}

std::string toString(KtUserType value) {
  // The texts are lower-case, like the edition texts and unlike the other tables.
  static constexpr std::array<std::string_view, 12> kTexts = {
      "unknown", "mobilephone", "email", "weixin",        "qq",     "deviceid",
      "baidu",   "huawei",      "apple", "keltoriuserid", "google", "facebook"};
  return TextOf(value, kTexts, 0, "Unknown user type [");
}

}  // namespace keltori::tracking
