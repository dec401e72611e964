/*
 * Writes user-profile properties through the core Sdk, taking each key's operation (set once, set
 * or increment) from a fixed catalogue. Each public function looks the key up, throws KtException
 * for a key that is not listed, and then checks that the kind of value fits the operation: strings
 * cannot be incremented, numbers cannot be appended, and date-times can only be set or set once.
 * The catalogue is built on first use and only read afterwards.
 */
#include "analytics/tracker/native_user_tracker.h"

#include <type_traits>
#include <unordered_map>

#include "analytics/core/sdk.h"
#include "analytics/tracker/kt_exception.h"

namespace keltori::tracking {

namespace {

using Catalogue = std::unordered_map<std::string, ProfileOperation>;

// The lambda builds the catalogue once, on first use; a static local is initialised only once even
// when threads race. A key not listed here has no operation.
const Catalogue& KeyCatalogue() {
  static const Catalogue catalogue = [] {
    Catalogue keys;
    for (const char* key : {"$first_visit_time", "kt_first_visit_date", "$ios_install_source",
                            "kt_first_paid_date"}) {
      keys.emplace(key, ProfileOperation::SetOnce);
    }
    for (const char* key : {"kt_visit_count", "kt_paid_count", "kt_consumption"})
      keys.emplace(key, ProfileOperation::Increment);
    for (const char* key : {"kt_label",
                            "kt_os",
                            "kt_os_version",
                            "kt_manufacturer",
                            "kt_model",
                            "kt_app_store",
                            "kt_app_platform",
                            "kt_last_app_id",
                            "kt_last_app_version",
                            "kt_carrier",
                            "kt_last_visit_date",
                            "aurora_pushid",
                            "kt_user_id",
                            "kt_user_name",
                            "kt_user_type",
                            "kt_user_nickname",
                            "kt_user_portrait",
                            "kt_user_mobilephone",
                            "kt_user_email",
                            "kt_user_weixin",
                            "kt_user_qq",
                            "kt_user_did",
                            "kt_user_created",
                            "kt_user_last_login",
                            "kt_user_last_ip",
                            "kt_user_vip_level",
                            "kt_user_vip_enddate",
                            "idfa",
                            "imei",
                            "android_id",
                            "oaid",
                            "kt_ip",
                            "kt_country_code",
                            "kt_country",
                            "kt_province",
                            "kt_city",
                            "kt_last_paid_date"}) {
      keys.emplace(key, ProfileOperation::Set);
    }
    return keys;
  }();
  return catalogue;
}

// Returns the key's operation or throws KtException naming the calling function and the key, for
// example "Not supported user property [kt_foo]!".
ProfileOperation RequireOperation(const std::string& key, const char* function) {
  std::optional<ProfileOperation> operation = ProfileOperationOf(key);
  if (!operation)
    KT_THROW(function, "Not supported user property [" + key + "]!");
  return *operation;
}

// One number through the operation of its key; `T` is int32_t (INT) or double (NUMBER).
template <typename T>
bool SendNumber(const std::string& key, T value) {
  constexpr const char* kFunction = "ProfileUserPropertyNumber";
  switch (RequireOperation(key, kFunction)) {
    case ProfileOperation::SetOnce:
      return analytics_core::Sdk::ProfileSetOnce(key, value);
    case ProfileOperation::Set:
      return analytics_core::Sdk::ProfileSet(key, value);
    case ProfileOperation::Increment:
      // An int32_t increment uses the core's direct overload; a double such as kt_consumption is
      // wrapped in a PropertiesNode first.
      if constexpr (std::is_same_v<T, int32_t>) {
        return analytics_core::Sdk::ProfileIncrement(key, value);
      } else {
        analytics_core::PropertiesNode properties;
        properties.SetNumber(key, value);
        return analytics_core::Sdk::ProfileIncrement(properties);
      }
    case ProfileOperation::Append:
      break;
  }
  // Reached only for Append, the one case the switch above does not return from.
  KT_THROW(kFunction, "user property [" + key + "] is number value, it cannot be append to list!");
}

}  // namespace

// Returns nullopt for any key outside the catalogue; RequireOperation turns that into an
// exception.
std::optional<ProfileOperation> ProfileOperationOf(const std::string& key) {
  const Catalogue& catalogue = KeyCatalogue();
  auto found = catalogue.find(key);
  if (found == catalogue.end())
    return std::nullopt;
  return found->second;
}

// Strings may be set once, set or appended; an increment key such as kt_paid_count falls out of
// the switch into the throw.
bool ProfileUserPropertyString(const std::string& key, const std::string& value) {
  constexpr const char* kFunction = "ProfileUserPropertyString";
  switch (RequireOperation(key, kFunction)) {
    case ProfileOperation::SetOnce:
      return analytics_core::Sdk::ProfileSetOnce(key, value);
    case ProfileOperation::Set:
      return analytics_core::Sdk::ProfileSet(key, value);
    case ProfileOperation::Append:
      return analytics_core::Sdk::ProfileAppend(key, value);
    case ProfileOperation::Increment:
      break;
  }
  KT_THROW(kFunction,
           "user property [" + key + "] is string type value, it cannot be accumulated!");
}

// The overload is picked by the argument's type: int32_t{1} lands here, and a double lands in the
// next one.
bool ProfileUserPropertyNumber(const std::string& key, int32_t value) {
  return SendNumber(key, value);
}

bool ProfileUserPropertyNumber(const std::string& key, double value) {
  return SendNumber(key, value);
}

// Date-times accept only set and set once; an increment key such as kt_visit_count throws.
bool ProfileUserPropertyDateTime(const std::string& key, int64_t time) {
  constexpr const char* kFunction = "ProfileUserPropertyDateTime";
  constexpr int64_t kMillisecondsFrom = 157789440000;
  ProfileOperation operation = RequireOperation(key, kFunction);
  if (operation != ProfileOperation::SetOnce && operation != ProfileOperation::Set) {
    KT_THROW(kFunction,
             "user property [" + key + "] is date-time value, it can only be set or set once!");
  }
  analytics_core::PropertiesNode properties;
  // At or above kMillisecondsFrom the value is read as milliseconds and split, so 1700000000123
  // becomes 1700000000 seconds and 123 ms. Below it, the value is taken as whole seconds with 0
  // ms.
  if (time >= kMillisecondsFrom) {
    properties.SetDateTime(key, time / 1000, static_cast<int>(time % 1000));
  } else {
    properties.SetDateTime(key, time, 0);
  }
  // The date goes in a PropertiesNode to the core's set-once or set call, matching the key's
  // operation.
  return operation == ProfileOperation::SetOnce ? analytics_core::Sdk::ProfileSetOnce(properties)
                                                : analytics_core::Sdk::ProfileSet(properties);
}

}  // namespace keltori::tracking
