// Who the tracker reports as, kept in section "Base" of its configuration file between runs:
// the device id (primary distinct id), the distinct id events go out under, and the user
// when one is logged in. Changes stay in memory until Save, which writes the whole
// identity in one replace of the file.
#pragma once

#include <string>
#include <vector>

#include "platform/ini_file.h"

namespace keltori::tracking {

class TrackerIdentity {
 public:
  // `configFile` "" keeps the identity in memory only.
  explicit TrackerIdentity(std::string configFile);

  // Section "UninstallInfo" of the file: the application's channel, name and version.
  struct AppInfo {
    std::string appStore;
    std::string appName;
    std::string appVersion;
  };

  // Reads the stored identity; a device without one gets a new device id (stored by the
  // next Save). A stored id that breaks the id rule counts as not stored.
  void Load();
  // A collector other than the one the identity was saved with (or no distinct id) starts
  // over: the user is logged out and events go out under the device id again.
  void ResetForCollector(const std::string& collectorUrl);
  // Writes section "Base"; with `appInfo`, section "UninstallInfo" too, in the same replace.
  // Values already stored cost no write.
  void Save() const;
  void Save(const AppInfo& appInfo) const;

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
  void DropBrokenIds();
  std::string Read(const wchar_t* key) const;
  std::vector<platform::ProfileChange> BaseChanges() const;
  void Write(const std::vector<platform::ProfileChange>& changes) const;

  std::string configFile_;
  bool loggedIn_ = false;
  std::string userId_;
  std::string distinctId_;
  std::string primaryDistinctId_;
  std::string collectorUrl_;
  int vipLevel_ = 0;
};

}  // namespace keltori::tracking
