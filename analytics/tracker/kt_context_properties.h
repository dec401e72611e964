// Properties a caller attaches to one tracking call, each for chosen kinds of event only.
// The installer uses one: the A/B test group "ktc_ab".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "analytics/tracker/kt_enums.h"

namespace keltori::tracking {

// A point in time: milliseconds since the Unix epoch when 157789440000 or more, else seconds.
struct KtDateTime {
  int64_t value = 0;
};

// The value kinds, in the order of their codes: 0 bool, 1 date-time, 2 double, 3 string,
// 4 list of strings.
using KtPropertyValue =
    std::variant<bool, KtDateTime, double, std::string, std::vector<std::string>>;

struct KtContextProperty {
  std::string key;
  std::shared_ptr<const KtPropertyValue> value;  // shared by every event type it is set for
};

class KtContextProperties {
 public:
  KtContextProperties();

  // The A/B test group: "ktc_ab" = `abValue` for each listed KtEventType value.
  void setProperty(const std::string& abValue, const std::vector<int>& eventTypes);

  void setBoolProperty(const std::string& key, bool value, const std::vector<int>& eventTypes);
  void setDateTimeProperty(const std::string& key, KtDateTime value,
                           const std::vector<int>& eventTypes);
  void setDoubleProperty(const std::string& key, double value, const std::vector<int>& eventTypes);
  void setStringProperty(const std::string& key, const std::string& value,
                         const std::vector<int>& eventTypes);
  void setListProperty(const std::string& key, const std::vector<std::string>& value,
                       const std::vector<int>& eventTypes);

  // The properties registered for one KtEventType value, in the order they were set.
  const std::vector<KtContextProperty>& getEventProperties(int eventType) const;

 private:
  // Every setter ends here. A key may be set once per object ("Property[k] already exist!")
  // and only for event types 0 to 14 ("KtEvent[n] overflow!"); a refused call changes nothing.
  void add(const std::string& key, KtPropertyValue value, const std::vector<int>& eventTypes);

  std::unordered_map<std::string, std::shared_ptr<const KtPropertyValue>> values_;
  std::vector<std::vector<KtContextProperty>> perEventType_;
};

// The A/B group rule: up to three characters, an upper-case letter A-Z first, then letters
// A-Z or digits. False for an empty value; a broken rule throws KtException naming it.
bool isValidABValue(const std::string& value);

}  // namespace keltori::tracking
