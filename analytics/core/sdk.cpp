/*
 * Runs the static analytics API on one process-wide Sdk held in `instance`. Every operation holds
 * instanceMutex shared through WithInstance, while Init and Shutdown hold it exclusively. Each
 * record call ends in AddEvent, which checks the input and merges super properties into track and
 * signup records. It also takes "$time" and "$project" out of the properties and builds one record
 * object whose JSON goes into the RecordQueue. stateMutex_ is held only to copy or change the
 * distinct id, the login flag and the super properties.
 */
#include "analytics/core/sdk.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <optional>
#include <shared_mutex>

#include "analytics/core/record_queue.h"
#include "analytics/core/rules.h"
#include "analytics/core/upload_client.h"
#include "platform/debug_output.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"

namespace analytics_core {
namespace {

constexpr const char* kLib = "cpp";
constexpr const char* kLibMethod = "code";
constexpr const char* kLibVersion = "0.9";

// Any operation holds this shared while it uses the instance; Init (creating it) and
// Shutdown hold it exclusively, so an upload on another thread ends before the instance
// goes away.
std::shared_mutex instanceMutex;
std::unique_ptr<Sdk> instance;

// Runs `operation` on the instance; false when there is none or the operation threw.
template <typename Operation>
bool WithInstance(Operation operation) {
  try {
    std::shared_lock lock(instanceMutex);
    // The shared lock lets calls run side by side; with no instance the result is false.
    return instance ? operation(*instance) : false;
  } catch (const std::exception& error) {
    platform::WriteDebugOutput(std::string("Analytics call failed: ") + error.what());
  } catch (...) {
    platform::WriteDebugOutput("Analytics call failed");
  }
  return false;
}

int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Two random digits, three random digits and the last four digits of the current time in
// milliseconds, read as one number.
int64_t NewTrackId() {
  // rand()%99+100 lies in 100..198 and rand()%999+1000 in 1000..1998, so the kept digits are
  // 00..98 and 000..998. For example 137, 1482 and a time ending in 5678 give 374825678, and
  // "00"+"123"+"4567" reads as 1234567.
  const std::string r1 = std::to_string(std::rand() % 99 + 100);
  const std::string r2 = std::to_string(std::rand() % 999 + 1000);
  const std::string now = std::to_string(NowMilliseconds());
  const std::string digits = r1.substr(r1.size() - 2) + r2.substr(r2.size() - 3) +
                             now.substr(now.size() < 4 ? 0 : now.size() - 4);
  return std::stoll(digits);
}

// Property keys follow the name rule; "$time" must be a date-time, "$project" a string.
bool CheckProperties(const PropertiesNode& properties) {
  for (const auto& [key, value] : properties.Entries()) {
    if (!CheckName(key, "Property Key"))
      return false;
    // Only the call's own properties are checked here; AddEvent never passes super properties
    // through this check.
    if (key == "$time" && value.GetType() != utils::ValueNode::DATETIME) {
      platform::WriteDebugOutput("The property '$time' should be DateTime type.");
      return false;
    }
    if (key == "$project" && value.GetType() != utils::ValueNode::STRING) {
      platform::WriteDebugOutput("The property '$project' should be String type.");
      return false;
    }
  }
  return true;
}

// The record time: "$time" when the set holds it (then removed), otherwise now.
int64_t TakeRecordTime(PropertiesNode& properties) {
  int64_t time = NowMilliseconds();
  // A "$time" of any type is removed; only a DATETIME replaces now, so seconds 12 with
  // milliseconds 345 give 12345.
  if (const utils::ValueNode* given = properties.Find("$time")) {
    if (given->GetType() == utils::ValueNode::DATETIME) {
      const auto moment = given->AsDateTime();
      time = moment.seconds * 1000 + moment.milliseconds;
    }
    properties.Remove("$time");
  }
  return time;
}

utils::ObjectNode LibObject() {
  utils::ObjectNode lib;
  lib.SetString("$lib", kLib);
  lib.SetString("$lib_method", kLibMethod);
  lib.SetString("$lib_version", kLibVersion);
  return lib;
}

std::string StagingPath(const std::string& dataFolder) {
  // No data folder means an empty staging path, so nothing is kept between runs.
  if (dataFolder.empty())
    return {};
  return platform::NativePath(platform::JoinPath(platform::FromNativePath(dataFolder),
                                                 platform::FromNativePath(Sdk::kStagingFileName)));
}

}  // namespace

Sdk::Sdk(ConstructionKey, const std::string& dataFolder, const std::string& serverUrl,
         const std::string& distinctId, bool isLoginId)
    : superProperties_(InitialSuperProperties()),
      distinctId_(distinctId),
      isLoginId_(isLoginId),
      queue_(std::make_unique<RecordQueue>(StagingPath(dataFolder), serverUrl)) {}

Sdk::~Sdk() = default;

bool Sdk::Init(const std::string& dataFolder, const std::string& serverUrl,
               const std::string& distinctId, bool isLoginId) {
  try {
    // The id is checked before the lock is taken, so a refused id never creates an instance.
    if (!CheckId(distinctId, "Distinct ID"))
      return false;
    std::unique_lock lock(instanceMutex);
    // A later Init with other arguments keeps the existing instance unchanged.
    if (!instance) {
      instance =
          std::make_unique<Sdk>(ConstructionKey(), dataFolder, serverUrl, distinctId, isLoginId);
      // Seeds rand for NewTrackId once per created instance, with a resolution of one second.
      std::srand(static_cast<unsigned>(std::time(nullptr)));
    }
    return true;
  } catch (const std::exception& error) {
    platform::WriteDebugOutput(std::string("Analytics initialisation failed: ") + error.what());
    return false;
  }
}

bool Sdk::Track(const std::string& eventName, const PropertiesNode& properties) {
  return WithInstance([&](Sdk& sdk) { return sdk.AddTrack(eventName, properties); });
}

bool Sdk::Login(const std::string& loginId) {
  return WithInstance([&](Sdk& sdk) { return sdk.DoLogin(loginId); });
}

bool Sdk::TrackInstallation(const std::string& eventName, const PropertiesNode& properties) {
  return WithInstance([&](Sdk& sdk) {
    PropertiesNode installation;
    // Set before the merge, so a caller's "$ios_install_source" replaces the empty one.
    installation.SetString("$ios_install_source", "");
    installation.MergeFrom(properties);
    return sdk.AddTrack(eventName, installation);
  });
}

bool Sdk::ProfileSet(const PropertiesNode& properties) {
  return WithInstance([&](Sdk& sdk) { return sdk.AddProfile("profile_set", properties); });
}

bool Sdk::ProfileSet(const std::string& key, const std::string& value) {
  PropertiesNode properties;
  properties.SetString(key, value);
  return ProfileSet(properties);
}

bool Sdk::ProfileSet(const std::string& key, int32_t value) {
  PropertiesNode properties;
  properties.SetNumber(key, value);
  return ProfileSet(properties);
}

bool Sdk::ProfileSet(const std::string& key, double value) {
  PropertiesNode properties;
  properties.SetNumber(key, value);
  return ProfileSet(properties);
}

bool Sdk::ProfileSetOnce(const PropertiesNode& properties) {
  return WithInstance([&](Sdk& sdk) { return sdk.AddProfile("profile_set_once", properties); });
}

bool Sdk::ProfileSetOnce(const std::string& key, const std::string& value) {
  PropertiesNode properties;
  properties.SetString(key, value);
  return ProfileSetOnce(properties);
}

bool Sdk::ProfileSetOnce(const std::string& key, int32_t value) {
  PropertiesNode properties;
  properties.SetNumber(key, value);
  return ProfileSetOnce(properties);
}

bool Sdk::ProfileSetOnce(const std::string& key, double value) {
  PropertiesNode properties;
  properties.SetNumber(key, value);
  return ProfileSetOnce(properties);
}

bool Sdk::ProfileIncrement(const PropertiesNode& properties) {
  return WithInstance([&](Sdk& sdk) { return sdk.AddProfile("profile_increment", properties); });
}

bool Sdk::ProfileIncrement(const std::string& key, int32_t value) {
  PropertiesNode properties;
  properties.SetNumber(key, value);
  return ProfileIncrement(properties);
}

bool Sdk::ProfileAppend(const std::string& key, const std::string& value) {
  PropertiesNode properties;
  properties.SetList(key, {value});
  return WithInstance([&](Sdk& sdk) { return sdk.AddProfile("profile_append", properties); });
}

void Sdk::RegisterSuperProperties(const PropertiesNode& properties) {
  // The lambda returns true only to fit WithInstance; the result is discarded.
  WithInstance([&](Sdk& sdk) {
    sdk.RegisterSuper(properties);
    return true;
  });
}

void Sdk::ClearSuperProperties() {
  WithInstance([&](Sdk& sdk) {
    sdk.ClearSuper();
    return true;
  });
}

bool Sdk::Flush() {
  return WithInstance([&](Sdk& sdk) { return sdk.queue_->Flush(); });
}

void Sdk::Shutdown() {
  try {
    std::unique_lock lock(instanceMutex);
    if (!instance)
      return;
    // The exclusive lock means no other operation is using the queue during Close.
    instance->queue_->Close();
    // Destroying the Sdk destroys its queue, whose destructor calls Close again; that call returns
    // at once because closed_ is set.
    instance.reset();
  } catch (const std::exception& error) {
    platform::WriteDebugOutput(std::string("Analytics shutdown failed: ") + error.what());
  }
}

bool Sdk::LastUploadSucceeded() {
  // Needs no instance, so it also answers before Init and after Shutdown.
  return UploadClient::LastUploadSucceeded();
}

bool Sdk::AddTrack(const std::string& eventName, const PropertiesNode& properties) {
  std::string distinctId;
  {
    std::lock_guard lock(stateMutex_);
    // The id is copied, and the lock released before AddEvent, because AddEvent takes the same
    // non-recursive mutex.
    distinctId = distinctId_;
  }
  return AddEvent("track", eventName, properties, distinctId, "");
}

bool Sdk::AddProfile(const std::string& type, const PropertiesNode& properties) {
  std::string distinctId;
  {
    std::lock_guard lock(stateMutex_);
    distinctId = distinctId_;
  }
  return AddEvent(type, "", properties, distinctId, "");
}

bool Sdk::DoLogin(const std::string& loginId) {
  std::string originalId;
  {
    std::lock_guard lock(stateMutex_);
    originalId = distinctId_;
  }
  // The signup record carries loginId as distinct_id and the old id as original_id.
  const bool added = AddEvent("track_signup", "$SignUp", PropertiesNode(), loginId, originalId);
  std::lock_guard lock(stateMutex_);
  // The switch to loginId happens even when the signup record was refused.
  distinctId_ = loginId;
  isLoginId_ = true;
  return added;
}

void Sdk::RegisterSuper(const PropertiesNode& properties) {
  std::lock_guard lock(stateMutex_);
  superProperties_.MergeFrom(properties);
}

void Sdk::ClearSuper() {
  std::lock_guard lock(stateMutex_);
  superProperties_ = InitialSuperProperties();
}

PropertiesNode Sdk::InitialSuperProperties() {
  PropertiesNode properties;
  properties.SetString("$lib", kLib);
  properties.SetString("$lib_version", kLibVersion);
  return properties;
}

bool Sdk::AddEvent(const std::string& type, const std::string& eventName,
                   const PropertiesNode& properties, const std::string& distinctId,
                   const std::string& originalId) {
  if (!CheckProperties(properties))
    return false;
  const bool isTrack = type == "track";
  const bool isSignup = type == "track_signup";
  // Only track records need a valid event name; profile records pass an empty one.
  if (isTrack && !CheckName(eventName, "Event Name"))
    return false;
  if (isSignup && !CheckId(originalId, "Original ID"))
    return false;

  PropertiesNode merged;
  bool isLoginId;
  {
    std::lock_guard lock(stateMutex_);
    // Profile records get no super properties.
    if (isTrack || isSignup)
      merged.MergeFrom(superProperties_);
    isLoginId = isLoginId_;
  }
  // The call's properties are merged after the super properties, so they win on equal keys.
  merged.MergeFrom(properties);
  const int64_t time = TakeRecordTime(merged);
  std::optional<utils::ValueNode> project;
  if (const utils::ValueNode* given = merged.Find("$project")) {
    if (given->GetType() == utils::ValueNode::STRING)
      project = *given;
    merged.Remove("$project");
  }
  // Set after the merge, so it replaces any "$is_login_id" the caller gave.
  if (isLoginId)
    merged.SetBool("$is_login_id", true);

  // A plain ObjectNode, unlike PropertiesNode, keeps the nested "lib" and "properties" objects.
  utils::ObjectNode record;
  record.SetValue("_track_id", utils::ValueNode::Int(NewTrackId()));
  record.SetString("distinct_id", distinctId);
  if (isTrack || isSignup)
    record.SetString("event", eventName);
  record.SetObject("lib", LibObject());
  if (isSignup)
    record.SetString("original_id", originalId);
  if (project)
    record.SetValue("project", *project);
  record.SetObject("properties", merged);
  record.SetValue("time", utils::ValueNode::Int(time));
  record.SetString("type", type);
  // The map's byte order fixes the key order: _track_id, distinct_id, event, lib, original_id,
  // project, properties, time, type.
  return queue_->Add(record.ToJson());
}

}  // namespace analytics_core
