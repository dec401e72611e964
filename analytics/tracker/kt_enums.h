// The enumerations of the tracker and the texts it sends or logs for them. A value outside
// an enumeration makes its toString throw KtException (function "toString").
#pragma once

#include <string>

namespace keltori::tracking {

// Event kinds; context properties are registered per kind (KtContextProperties).
enum class KtEventType : int {
  // These values are indexes into KtContextProperties' lists and into toString's table, so they
  // must run from 0 without gaps.
  Activity = 0,
  PaLaunchPal = 1,
  Login = 2,
  Click = 3,
  View = 4,
  Cashier = 5,
  Share = 6,
  Task = 7,
  File = 8,
  Order = 9,
  Payment = 10,
  Uninstall = 11,
  Update = 12,
  Crashed = 13,
  AppOpenNotification = 14,
};
// Sizes KtContextProperties' per-kind lists and bounds their index check; it must equal the number
// of KtEventType values.
inline constexpr int kEventTypeCount = 15;

enum class KtEdition : int { China = 0, Overseas = 1 };
// Task and file properties send only codes 0 to 2; payments accept only Success or Fail.
enum class KtResult : int { Success = 0, Cancelled = 1, Fail = 2, Unknown = 3 };
enum class ClickType : int { Button = 0, Banner = 1, Tutorial = 2, File = 3, Others = 4 };
enum class KtIoType : int { Input = 0, Output = 1 };
enum class KtCurrency : int {
  CNY = 0,
  USD = 1,
  EUR = 2,
  HKD = 3,
  TWD = 4,
  MOP = 5,
  SGD = 6,
  JPY = 7,
  KRW = 8,
  INR = 9,
  GBP = 10,
};
enum class KtPaidPlatform : int {
  Alipay = 0,
  WeChatPay = 1,
  PayPal = 2,
  Tenpay = 3,
  CIECC = 4,
  GooglePay = 5,
  HuaweiPay = 6,
  AppleIAP = 7,
  Paddle = 8,
  ChinaUnionPay = 9,
};
enum class KtIapType : int {
  // Starts at 1, not 0; the table in toString is offset to match.
  Consumable = 1,
  NonConsumable = 2,
  AutoRenewable = 3,
  NonRenewable = 4,
};
enum class KtUpdateOp : int {
  UpdateCheck = 0,
  DownloadStart = 1,
  // DownloadEnd and UpgrateEnd both require a result and an elapsed time in UpdateProperties.
  DownloadEnd = 2,
  UpgrateStart = 3,
  UpgrateEnd = 4,
};
// Codes differ from KtResult after Cancelled: Fail is 3 here but 2 in KtResult.
enum class KtUpdateResult : int {
  Success = 0,
  Cancelled = 1,
  Timeout = 2,
  Fail = 3,
  Latest = 4,
  Updateable = 5,
};
enum class KtUserType : int {
  Unknown = 0,
  Mobilephone = 1,
  Email = 2,
  Weixin = 3,
  QQ = 4,
  DeviceId = 5,
  Baidu = 6,
  Huawei = 7,
  Apple = 8,
  KeltoriUserId = 9,
  Google = 10,
  Facebook = 11,
};

std::string toString(KtEventType value);
std::string toString(KtEdition value);
std::string toString(KtResult value);
std::string toString(ClickType value);
std::string toString(KtIoType value);
std::string toString(KtCurrency value);
std::string toString(KtPaidPlatform value);
std::string toString(KtIapType value);
std::string toString(KtUpdateOp value);
std::string toString(KtUpdateResult value);
std::string toString(KtUserType value);

}  // namespace keltori::tracking
