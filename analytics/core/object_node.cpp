/*
 * Keeps named analytics values in a key-ordered map, and every setter reaches it through Store, so
 * a repeated key replaces its earlier value. Strings must pass CheckStringValue before they are
 * stored. Nested objects always go through the virtual SetObject, and SetValue and MergeFrom use
 * it too, so a subclass that overrides it controls all three paths. WriteJson walks the map in key
 * order and leaves each value's own JSON to ValueNode::WriteJson.
 */
#include "analytics/core/object_node.h"

#include "analytics/core/rules.h"

namespace analytics_core::utils {

void ObjectNode::SetNumber(const std::string& key, double value) {
  Store(key, ValueNode::Number(value));
}

void ObjectNode::SetNumber(const std::string& key, int32_t value) {
  Store(key, ValueNode::Int(value));
}

void ObjectNode::SetString(const std::string& key, const std::string& value) {
  // A refused string never reaches Store, so an earlier value under the same key stays as it was.
  if (CheckStringValue(key, value))
    Store(key, ValueNode::String(value));
}

void ObjectNode::SetString(const std::string& key, const char* value) {
  // A null pointer leaves the node unchanged and does not clear an earlier value of the key.
  if (value)
    SetString(key, std::string(value));
}

void ObjectNode::SetBool(const std::string& key, bool value) {
  Store(key, ValueNode::Bool(value));
}

void ObjectNode::SetList(const std::string& key, const std::vector<std::string>& value) {
  Store(key, ValueNode::List(value));
}

void ObjectNode::SetDateTime(const std::string& key, int64_t seconds, int milliseconds) {
  Store(key, ValueNode::DateTime(seconds, milliseconds));
}

void ObjectNode::SetObject(const std::string& key, const ObjectNode& value) {
  Store(key, ValueNode::Object(value));
}

void ObjectNode::SetValue(const std::string& key, const ValueNode& value) {
  // Objects are routed to the virtual SetObject even when they arrive wrapped in a ValueNode, so a
  // subclass override applies to them here as well.
  if (value.GetType() == ValueNode::OBJECT)
    SetObject(key, value.AsObject());
  else if (value.GetType() != ValueNode::STRING || CheckStringValue(key, value.AsString()))
    Store(key, value);
}

void ObjectNode::MergeFrom(const ObjectNode& other) {
  // Returning here avoids assigning into entries_ while the same map is being iterated.
  if (&other == this)
    return;
  for (const auto& [key, value] : other.entries_) {
    if (value.GetType() == ValueNode::OBJECT)
      SetObject(key, value.AsObject());
    else
      Store(key, value);
  }
}

const ValueNode* ObjectNode::Find(const std::string& key) const {
  auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second;
}

bool ObjectNode::Remove(const std::string& key) {
  return entries_.erase(key) > 0;
}

void ObjectNode::WriteJson(std::string& out) const {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : entries_) {
    // The comma goes before every entry except the first; keys "a" and "b" give {"a":...,"b":...}.
    if (!first)
      out.push_back(',');
    first = false;
    out.push_back('"');
    out += key;
    out += "\":";
    value.WriteJson(out);
  }
  out.push_back('}');
}

std::string ObjectNode::ToJson() const {
  std::string out;
  WriteJson(out);
  return out;
}

void ObjectNode::Store(const std::string& key, ValueNode value) {
  // insert_or_assign overwrites an existing key in place or adds a new one.
  entries_.insert_or_assign(key, std::move(value));
}

}  // namespace analytics_core::utils
