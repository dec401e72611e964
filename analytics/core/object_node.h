// An ordered set of named analytics values. Keys are kept in plain byte order, so the JSON
// object it writes always has its keys in ascending byte order.
//
//   analytics_core::utils::ObjectNode node;
//   node.SetNumber("b", 1);
//   node.SetString("a", "x");
//   node.ToJson();  // {"a":"x","b":1}
//
// Every setter replaces an earlier value of the same key. A string that breaks the string
// rule (over 8192 bytes, or not acceptable UTF-8) is not stored; one line on standard error
// says why.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "analytics/core/value_node.h"

namespace analytics_core::utils {

class ObjectNode {
 public:
  ObjectNode() = default;
  virtual ~ObjectNode() = default;
  ObjectNode(const ObjectNode&) = default;
  ObjectNode& operator=(const ObjectNode&) = default;
  ObjectNode(ObjectNode&&) = default;
  ObjectNode& operator=(ObjectNode&&) = default;

  void SetNumber(const std::string& key, double value);   // NUMBER
  void SetNumber(const std::string& key, int32_t value);  // INT
  void SetString(const std::string& key, const std::string& value);
  void SetString(const std::string& key, const char* value);  // null stores nothing
  void SetBool(const std::string& key, bool value);
  void SetList(const std::string& key, const std::vector<std::string>& value);
  void SetDateTime(const std::string& key, int64_t seconds, int milliseconds);
  // Stores a copy of `value` as a nested object.
  virtual void SetObject(const std::string& key, const ObjectNode& value);

  // Stores any value: a string under the string rule, an object through SetObject.
  void SetValue(const std::string& key, const ValueNode& value);

  // Copies every entry of `other` over this node's entries (nested objects through
  // SetObject, so a subclass that refuses them refuses them here too).
  void MergeFrom(const ObjectNode& other);

  // The value of `key`, or null.
  const ValueNode* Find(const std::string& key) const;
  // Whether `key` was there.
  bool Remove(const std::string& key);
  bool Empty() const { return entries_.empty(); }
  size_t Size() const { return entries_.size(); }
  // In ascending byte order of the keys.
  const std::map<std::string, ValueNode>& Entries() const { return entries_; }

  // Appends the JSON object, keys unescaped, no whitespace.
  void WriteJson(std::string& out) const;
  std::string ToJson() const;

 protected:
  void Store(const std::string& key, ValueNode value);

 private:
  std::map<std::string, ValueNode> entries_;
};

}  // namespace analytics_core::utils
