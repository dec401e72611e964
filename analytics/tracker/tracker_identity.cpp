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
  bool changed = DropBrokenIds();
  if (distinctId_.empty()) {
    distinctId_ = NewDeviceId();
    changed = true;
  }
  // The device id is the first distinct id the device had.
  if (primaryDistinctId_.empty())
    primaryDistinctId_ = distinctId_;
  if (userId_.empty())
    loggedIn_ = false;
  if (changed)
    Save();
}

// A stored id the collector would refuse would stop analytics on every later run: it counts
// as never stored, so the device gets a new id and a broken user is logged out.
bool TrackerIdentity::DropBrokenIds() {
  bool dropped = false;
  for (auto [id, label] :
       {std::pair{&distinctId_, "Distinct ID"},
        std::pair{&primaryDistinctId_, "Primary Distinct ID"}, std::pair{&userId_, "User ID"}}) {
    if (!id->empty() && !analytics_core::CheckId(*id, label)) {
      platform::WriteDebugOutput(std::string("Analytics: the stored ") + label + " is replaced.");
      id->clear();
      dropped = true;
    }
  }
  return dropped;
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
  Save();
}

void TrackerIdentity::Save() const {
  Write(kBase, L"DistinctId", distinctId_);
  Write(kBase, L"PrimaryDistinctId", primaryDistinctId_);
  Write(kBase, L"UserId", userId_);
  Write(kBase, L"UserVipLevel", std::to_string(vipLevel_));
  Write(kBase, L"URL", collectorUrl_);
  Write(kBase, L"isLogined", loggedIn_ ? "OK" : "NG");
}

void TrackerIdentity::SaveAppInfo(const std::string& appStore, const std::string& appName,
                                  const std::string& appVersion) const {
  Write(L"UninstallInfo", L"AppStore", appStore);
  Write(L"UninstallInfo", L"AppName", appName);
  Write(L"UninstallInfo", L"AppVersion", appVersion);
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

// A file that cannot be written leaves the identity in memory only, as documented.
void TrackerIdentity::Write(const wchar_t* section, const wchar_t* key,
                            const std::string& value) const {
  if (configFile_.empty())
    return;
  platform::WritePrivateProfileString(platform::Utf8ToWide(configFile_), section, key,
                                      platform::Utf8ToWide(value));
}

}  // namespace keltori::tracking
