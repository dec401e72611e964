// Who reports the installer's analytics and where to: built once at start-up and handed to
// initInstallerAnalytics, so the analytics reads no process-wide settings.
#pragma once

#include <string>

struct AnalyticsOptions {
  bool enabled = true;
  std::wstring appName;  // the downloader's name, as the collector knows it
  std::wstring appVersion;
  std::wstring appStore;
  std::wstring dlAppId;  // the product the downloader installs
  std::wstring dlAppVersion;
  std::wstring serverUrl;  // the collector's address; empty: nothing is uploaded
};
