/*
 * Stores each context property once by key and gives each event kind the list of entries
 * registered for it. Every typed setter ends in add, which checks the key against values_ and
 * every event type against 0 to 14 before storing anything. It then shares one immutable value
 * between values_ and the list of each listed type in perEventType_. getEventProperties returns
 * those lists for AddContextProperties to read. isValidABValue is a separate check for A/B group
 * texts.
 */
#include "analytics/tracker/kt_context_properties.h"

#include "analytics/tracker/kt_exception.h"

namespace keltori::tracking {

namespace {

constexpr char kAbKey[] = "ktc_ab";

void CheckEventType(int eventType, const char* function) {
  // Example: 15 throws "KtEvent[15] overflow!", and -1 throws "KtEvent[-1] overflow!".
  if (eventType < 0 || eventType >= kEventTypeCount)
    KT_THROW(function, "KtEvent[" + std::to_string(eventType) + "] overflow!");
}

bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}

bool IsUpperOrDigit(char c) {
  return IsUpper(c) || (c >= '0' && c <= '9');
}

}  // namespace

// Creates one empty list per event kind, so every valid index into perEventType_ exists from the
// start.
KtContextProperties::KtContextProperties() : perEventType_(kEventTypeCount) {}

void KtContextProperties::setProperty(const std::string& abValue,
                                      const std::vector<int>& eventTypes) {
  // abValue is stored as given, as a string.
  add(kAbKey, abValue, eventTypes);
}

void KtContextProperties::setBoolProperty(const std::string& key, bool value,
                                          const std::vector<int>& eventTypes) {
  add(key, value, eventTypes);
}

void KtContextProperties::setDateTimeProperty(const std::string& key, KtDateTime value,
                                              const std::vector<int>& eventTypes) {
  add(key, value, eventTypes);
}

void KtContextProperties::setDoubleProperty(const std::string& key, double value,
                                            const std::vector<int>& eventTypes) {
  add(key, value, eventTypes);
}

void KtContextProperties::setStringProperty(const std::string& key, const std::string& value,
                                            const std::vector<int>& eventTypes) {
  add(key, value, eventTypes);
}

void KtContextProperties::setListProperty(const std::string& key,
                                          const std::vector<std::string>& value,
                                          const std::vector<int>& eventTypes) {
  add(key, value, eventTypes);
}

const std::vector<KtContextProperty>& KtContextProperties::getEventProperties(int eventType) const {
  CheckEventType(eventType, "getEventProperties");
  // The reference is tied to this object; a later set for the same type can grow the vector and
  // leave an earlier reference dangling.
  return perEventType_[static_cast<size_t>(eventType)];
}

void KtContextProperties::add(const std::string& key, KtPropertyValue value,
                              const std::vector<int>& eventTypes) {
  if (values_.contains(key))
    KT_THROW("setProperty", "Property[" + key + "] already exist!");
  // Every type is checked before values_ is touched, so a single bad type leaves no
  // half-registered key.
  for (int eventType : eventTypes)
    CheckEventType(eventType, "setProperty");
  auto shared = std::make_shared<const KtPropertyValue>(std::move(value));
  values_.emplace(key, shared);
  // A type listed twice receives the entry twice. An empty list still stores the key, attached to
  // no kind, and that key can then never be set again.
  for (int eventType : eventTypes)
    perEventType_[static_cast<size_t>(eventType)].push_back({key, shared});
}

bool isValidABValue(const std::string& value) {
  if (value.empty())
    return false;
  // Length is checked before the characters, so "abcd" throws the length message; "A", "B1" and
  // "AB2" pass.
  if (value.size() > 3)
    KT_THROW("isValidABValue", "value's length is great than 3.");
  if (!IsUpper(value[0]))
    KT_THROW("isValidABValue", "First char is not in A to Z");
  if (value.size() > 1 && !IsUpperOrDigit(value[1]))
    KT_THROW("isValidABValue", "second char is not in A to Z and 0 to 9");
  if (value.size() > 2 && !IsUpperOrDigit(value[2]))
    KT_THROW("isValidABValue", "third char is not in A to Z and 0 to 9");
  return true;
}

}  // namespace keltori::tracking
