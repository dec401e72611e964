// The typed event records callers fill for the tracker. Strings are UTF-8; an empty string
// counts as absent, and so does an optional without a value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/tracker/kt_enums.h"

namespace keltori::tracking {

// name is required. clickType is sent every time, so its Button default goes out when the caller
// leaves it unset.
struct KtEventClick {
  std::string aname;
  std::string name;
  ClickType clickType = ClickType::Button;
  std::string title;
  std::string module;
  std::string position;
  std::optional<int> tabIndex;
  std::string tabName;
  std::optional<int> bannerIndex;
  std::string bannerName;
};

struct KtEventView {
  std::string aname;
  std::string name;
  std::string title;
  std::string position;
};

// cashierName is required; the other two fields are optional.
struct KtEventCashier {
  std::string cashierName;
  std::string cashierTitle;
  std::string subitem;
};

// Nothing here is required; result is sent for any KtResult, Unknown included.
struct KtEventShare {
  std::string aname;
  std::string channel;
  std::string position;
  std::string sharedName;
  std::optional<KtResult> result;
};

// name is required; result is sent only when it is Success, Cancelled or Fail.
struct KtEventTask {
  std::string aname;
  std::string name;
  std::string reason;
  std::optional<float> elapsed;  // seconds
  std::optional<KtResult> result;
};

struct KtEventFile {
  std::string aname;
  std::string name;
  std::optional<KtIoType> io;
  std::string ext;
  // Sent only when it is above zero.
  std::optional<float> size;
  std::optional<int> duration;
  std::optional<float> fps;
  std::optional<float> bps;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<int> depth;
  std::optional<KtResult> result;
};

// suitId and currency are required, and both amounts must be above zero. The cur amounts default
// to 0, which leaves them out of the properties.
struct KtEventOrder {
  std::string orderId;
  std::string subitem;
  std::string sku;
  std::string suitId;
  std::optional<KtCurrency> currency;
  float originalAmount = 0;
  std::string voucherId;
  float paidAmount = 0;
  std::string cashierName;
  std::string cashierTitle;
  std::optional<int> campaignCode;
  float curOriginalAmount = 0;
  float curPaidAmount = 0;
};

// orderId and result are required, and result must be Success or Fail. The amounts may be zero but
// not negative.
struct KtEventPayment {
  std::string orderId;
  std::string subitem;
  std::string sku;
  std::optional<KtCurrency> currency;
  float originalAmount = 0;
  std::optional<int> campaignCode;
  std::string voucherId;
  std::string usedVoucherId;
  float paidAmount = 0;
  std::string suitId;
  std::string cashierName;
  std::string cashierTitle;
  std::optional<KtPaidPlatform> paidPlatform;
  std::optional<KtResult> result;
  std::optional<KtIapType> iapType;
  float curOriginalAmount = 0;
  float curPaidAmount = 0;
};

// result and elapsed are required when op is DownloadEnd or UpgrateEnd.
struct KtEventUpdate {
  KtUpdateOp op = KtUpdateOp::UpdateCheck;
  std::optional<KtUpdateResult> result;
  std::optional<float> elapsed;
};

// msgTitle, planId and planType are required. The record is passed by pointer, and a null pointer
// throws.
struct KtEventAppOpenNotification {
  std::string msgTitle;
  std::string msgContent;
  std::string linkUrl;
  std::string planId;
  std::string audienceId;
  std::string planStrategyId;
  std::string planType;
  std::string strategyUnitId;
};

// The user of a login. Times are seconds since the Unix epoch; negative when unknown.
struct KtUser {
  std::string id;
  std::string name;
  KtUserType type = KtUserType::Unknown;
  std::string nickname;
  std::string portrait;
  std::string mobilephone;
  std::string email;
  std::string weixin;
  std::string qq;
  std::string did;
  int64_t created = -1;
  int64_t lastLogin = -1;
  std::string lastIp;
  int vipLevel = 0;
  int64_t vipEndDate = 0;  // zero or negative when unknown
};

}  // namespace keltori::tracking
