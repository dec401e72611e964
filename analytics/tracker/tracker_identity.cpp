#include "analytics/tracker/tracker_identity.h"

#include <utility>

#include "analytics/core/rules.h"
#include "analytics/tracker/device_id.h"
#include "platform/debug_output.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"

namespace keltori::tracking {

namespace {

constexpr wchar_t kBase[] = L"Base";

}  // namespace

TrackerIdentity::TrackerIdentity(std::string configFile) : configFile_(std::move(configFile)) {}

void TrackerIdentity::Load() {
  loggedIn_ = false;
  userId_.clear();
  distinctId_.clear();
  primaryDistinctId_.clear();
  collectorUrl_.clear();
  if (!configFile_.empty() && platform::PathExists(platform::Utf8ToWide(configFile_))) {
    distinctId_ = Read(L"DistinctId");
    primaryDistinctId_ = Read(L"PrimaryDistinctId");
    userId_ = Read(L"UserId");
    vipLevel_ = platform::ParseProfileInt(platform::Utf8ToWide(Read(L"UserVipLevel")));
    loggedIn_ = Read(L"isLogined") == "OK";
    collectorUrl_ = Read(L"URL");
  }
  DropBrokenIds();
  if (distinctId_.empty())
    distinctId_ = NewDeviceId();
  // The device id is the first distinct id the device had.
  if (primaryDistinctId_.empty())
    primaryDistinctId_ = distinctId_;
  if (userId_.empty())
    loggedIn_ = false;
}

// A stored id the collector would refuse would stop analytics on every later run: it counts
// as never stored, so the device gets a new id and a broken user is logged out.
void TrackerIdentity::DropBrokenIds() {
  for (auto [id, label] :
       {std::pair{&distinctId_, "Distinct ID"},
        std::pair{&primaryDistinctId_, "Primary Distinct ID"}, std::pair{&userId_, "User ID"}}) {
    if (!id->empty() && !analytics_core::CheckId(*id, label)) {
      platform::WriteDebugOutput(std::string("Analytics: the stored ") + label + " is replaced.");
      id->clear();
    }
  }
}

void TrackerIdentity::ResetForCollector(const std::string& collectorUrl) {
  if (collectorUrl_ == collectorUrl && !distinctId_.empty())
    return;
  userId_.clear();
  loggedIn_ = false;
  if (primaryDistinctId_.empty()) {
    primaryDistinctId_ = NewDeviceId();
  }
  distinctId_ = primaryDistinctId_;
  collectorUrl_ = collectorUrl;
}

void TrackerIdentity::Save() const {
  Write(BaseChanges());
}

void TrackerIdentity::Save(const AppInfo& appInfo) const {
  std::vector<platform::ProfileChange> changes = BaseChanges();
  for (auto [key, value] :
       {std::pair{L"AppStore", &appInfo.appStore}, std::pair{L"AppName", &appInfo.appName},
        std::pair{L"AppVersion", &appInfo.appVersion}}) {
    changes.push_back({L"UninstallInfo", key, platform::Utf8ToWide(*value)});
  }
  Write(changes);
}

void TrackerIdentity::LogIn(const std::string& userId) {
  loggedIn_ = true;
  userId_ = userId;
  distinctId_ = userId;
}

// Values are read whole: a collector address cut short would never match the one in use
// and would start the identity over on every run.
std::string TrackerIdentity::Read(const wchar_t* key) const {
  std::optional<std::wstring> value =
      platform::ReadPrivateProfileValue(platform::Utf8ToWide(configFile_), kBase, key);
  return value ? platform::WideToUtf8(*value) : "";
}

std::vector<platform::ProfileChange> TrackerIdentity::BaseChanges() const {
  std::vector<platform::ProfileChange> changes;
  for (auto [key, value] :
       {std::pair{L"DistinctId", distinctId_}, std::pair{L"PrimaryDistinctId", primaryDistinctId_},
        std::pair{L"UserId", userId_}, std::pair{L"UserVipLevel", std::to_string(vipLevel_)},
        std::pair{L"URL", collectorUrl_},
        std::pair{L"isLogined", std::string(loggedIn_ ? "OK" : "NG")}}) {
    changes.push_back({kBase, key, platform::Utf8ToWide(value)});
  }
  return changes;
}

// A file that cannot be written leaves the identity in memory only, as documented.
void TrackerIdentity::Write(const std::vector<platform::ProfileChange>& changes) const {
  if (configFile_.empty())
    return;
  platform::WritePrivateProfileValues(platform::Utf8ToWide(configFile_), changes);
}

}  // namespace keltori::tracking
