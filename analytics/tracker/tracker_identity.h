// Who the tracker reports as, kept in section "Base" of its configuration file between runs:
// the device id (primary distinct id), the distinct id events go out under, and the user
// when one is logged in.
#pragma once

#include <string>

namespace keltori::tracking {

class TrackerIdentity {
 public:
  // `configFile` "" keeps the identity in memory only.
  explicit TrackerIdentity(std::string configFile);

  // Reads the stored identity; a device without one gets a new device id (saved at once).
  // A stored id that breaks the id rule counts as not stored.
  void Load();
  // A collector other than the one the identity was saved with (or no distinct id) starts
  // over: the user is logged out and events go out under the device id again.
  void ResetForCollector(const std::string& collectorUrl);
  void Save() const;
  // Section "UninstallInfo": the application's channel, name and version.
  void SaveAppInfo(const std::string& appStore, const std::string& appName,
                   const std::string& appVersion) const;

  // After a login: the user's id is the distinct id from now on.
  void LogIn(const std::string& userId);

  bool loggedIn() const { return loggedIn_; }
  const std::string& userId() const { return userId_; }
  const std::string& distinctId() const { return distinctId_; }
  const std::string& primaryDistinctId() const { return primaryDistinctId_; }
  const std::string& collectorUrl() const { return collectorUrl_; }
  int vipLevel() const { return vipLevel_; }
  void setVipLevel(int level) { vipLevel_ = level; }
  // The id records are sent under: the user's when logged in, else the distinct id.
  const std::string& sendingId() const { return loggedIn_ ? userId_ : distinctId_; }

 private:
  bool DropBrokenIds();
  std::string Read(const wchar_t* key) const;
  void Write(const wchar_t* section, const wchar_t* key, const std::string& value) const;

  std::string configFile_;
  bool loggedIn_ = false;
  std::string userId_;
  std::string distinctId_;
  std::string primaryDistinctId_;
  std::string collectorUrl_;
  int vipLevel_ = 0;
};

}  // namespace keltori::tracking
