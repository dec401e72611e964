// What the tracker tests share: a private home for the tracker's files, and ways to find
// records among those a test collector received.
#pragma once

#include <json/json.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/servers/collector.h"
#include "tests/support/lib/scoped_env.h"
#include "tests/test_util.h"

namespace test {

// The tracker's files go to <home>/data/KTLocal/<app>/ for the life of the object.
class TrackerHome {
 public:
  std::string DataFolder(const std::string& appName) const {
    return home_ / ("data/KTLocal/" + appName + "/");
  }
  std::string StagingFile(const std::string& appName) const {
    return DataFolder(appName) + "KtAnalyticsRecords.txt";
  }
  const TempDir& Dir() const { return home_; }

 private:
  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.Path()};
  ScopedEnv data_env_{"XDG_DATA_HOME", home_ / "data"};
};

// The records of type `type` ("track", "profile_set", ...) and, for track records, event
// `event`; in order of arrival.
inline std::vector<Json::Value> RecordsOf(const std::vector<Json::Value>& records,
                                          const std::string& type, const std::string& event = "") {
  std::vector<Json::Value> found;
  for (const Json::Value& record : records) {
    if (record["type"].asString() == type && (event.empty() || record["event"].asString() == event))
      found.push_back(record);
  }
  return found;
}

inline std::vector<std::string> EventNames(const Json::Value& records) {
  std::vector<std::string> names;
  for (const Json::Value& record : records)
    names.push_back(record["event"].asString());
  return names;
}

// Waits until `done` holds (an upload on a send thread has arrived), giving up after 20 s.
template <typename Done>
bool Eventually(Done done) {
  for (int i = 0; i < 2000; ++i) {
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

}  // namespace test
