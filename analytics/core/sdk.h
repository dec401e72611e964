// The analytics core: turns each call into one JSON record, checks it against the naming
// and size rules, queues it, and uploads queued records in batches to the collector.
//
//   analytics_core::Sdk::Init(dataFolder, "https://collector.example/sa", deviceId, false);
//   analytics_core::PropertiesNode properties;
//   properties.SetString("kt_name", "start");
//   analytics_core::Sdk::Track("KtEventClick", properties);
//   analytics_core::Sdk::Flush();
//   analytics_core::Sdk::Shutdown();
//
// Every operation is static and works on the one process-wide instance that Init creates.
// Before Init and after Shutdown they do nothing (and return false). Nothing throws: a
// refused input is written as one line on standard error and the call returns false.
// Strings are UTF-8.
//
// Threads: any thread may add records and flush; uploads are serialised, and records can be
// added while an upload runs. The upload happens on the thread that calls Flush.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "analytics/core/properties_node.h"

namespace analytics_core {

class RecordQueue;

class Sdk {
 public:
  // Name of the file inside the data folder that keeps the records a run could not upload;
  // the next run uploads them first.
  static constexpr const char* kStagingFileName = "KtAnalyticsRecords.txt";

  // Creates the instance. `dataFolder` holds the staging file (it is created when missing
  // at Shutdown); `serverUrl` is the collector's address (empty: every upload fails and
  // the records stay queued). False when `distinctId` breaks the id rule. A second Init
  // keeps the existing instance and returns true.
  static bool Init(const std::string& dataFolder, const std::string& serverUrl,
                   const std::string& distinctId, bool isLoginId);

  // A "track" record. False when the record was refused.
  static bool Track(const std::string& eventName, const PropertiesNode& properties);
  // A "track_signup" record "$SignUp" from the current distinct id to `loginId`, which
  // then becomes the distinct id of every later record, marked "$is_login_id".
  static bool Login(const std::string& loginId);
  // A "track" record whose properties hold "$ios_install_source" (empty unless given).
  static bool TrackInstallation(const std::string& eventName, const PropertiesNode& properties);

  // User-profile records; they carry no super properties.
  static bool ProfileSet(const PropertiesNode& properties);
  static bool ProfileSet(const std::string& key, const std::string& value);
  static bool ProfileSet(const std::string& key, int32_t value);
  static bool ProfileSet(const std::string& key, double value);
  static bool ProfileSetOnce(const PropertiesNode& properties);
  static bool ProfileSetOnce(const std::string& key, const std::string& value);
  static bool ProfileSetOnce(const std::string& key, int32_t value);
  static bool ProfileSetOnce(const std::string& key, double value);
  static bool ProfileIncrement(const PropertiesNode& properties);
  static bool ProfileIncrement(const std::string& key, int32_t value);
  // Sent as a one-element list.
  static bool ProfileAppend(const std::string& key, const std::string& value);

  // Super properties go into every "track" and "track_signup" record; a property given
  // with the call wins over a super property of the same key.
  static void RegisterSuperProperties(const PropertiesNode& properties);
  // Back to exactly "$lib" = "cpp" and "$lib_version" = "0.9".
  static void ClearSuperProperties();

  // Uploads batches of at most 30 records until the queue is empty. False at the first
  // batch that fails; that batch is back at the front of the queue.
  static bool Flush();
  // Waits for an upload in progress, writes the records still queued to the staging file
  // and destroys the instance.
  static void Shutdown();

  // Whether the last upload of this process succeeded (false before the first).
  static bool LastUploadSucceeded();

  // Only Init constructs an instance.
  class ConstructionKey {
    friend class Sdk;
    explicit ConstructionKey() = default;
  };
  Sdk(ConstructionKey, const std::string& dataFolder, const std::string& serverUrl,
      const std::string& distinctId, bool isLoginId);
  ~Sdk();
  Sdk(const Sdk&) = delete;
  Sdk& operator=(const Sdk&) = delete;

 private:
  bool AddEvent(const std::string& type, const std::string& eventName,
                const PropertiesNode& properties, const std::string& distinctId,
                const std::string& originalId);
  bool AddTrack(const std::string& eventName, const PropertiesNode& properties);
  bool AddProfile(const std::string& type, const PropertiesNode& properties);
  bool DoLogin(const std::string& loginId);
  void RegisterSuper(const PropertiesNode& properties);
  void ClearSuper();
  static PropertiesNode InitialSuperProperties();

  // Guards the super properties, the distinct id and the login flag, so that a login or a
  // change of super properties never races with a record being built.
  mutable std::mutex stateMutex_;
  PropertiesNode superProperties_;
  std::string distinctId_;
  bool isLoginId_ = false;
  std::unique_ptr<RecordQueue> queue_;
};

}  // namespace analytics_core
