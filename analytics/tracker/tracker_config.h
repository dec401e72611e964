// What an application tells the tracker about itself before creating it. Strings are UTF-8.
#pragma once

#include <string>

#include "analytics/tracker/kt_enums.h"

namespace keltori::tracking {

struct TrackerConfig {
  std::string appName;     // required
  std::string appVersion;  // required
  std::string appStore;    // the distribution channel; required
  std::string dlAppId;     // the application that was downloaded, when there is one
  std::string dlAppVersion;
  std::string logPath;  // the local event log; empty means the data folder's default
  KtEdition edition = KtEdition::China;
  std::string serverUrl;  // the collector; empty means none (nothing is uploaded)
};

}  // namespace keltori::tracking
