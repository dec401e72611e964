/*
 * Builds and serializes the property values of a record. Each factory stores one variant
 * alternative chosen by index, so GetType, the As readers and WriteJson all agree on the kind.
 * WriteJson dispatches on that kind, using the local writers for numbers, date-times and string
 * lists, and WriteJsonString for all text. An object value holds a shared const ObjectNode that
 * writes its own JSON.
 */
#include "analytics/core/value_node.h"

#include <cstdio>
#include <ctime>

#include "analytics/core/object_node.h"
#include "platform/number_text.h"

namespace analytics_core::utils {
namespace {

// What a default-formatted output stream writes for a double (printf's "%g"), but
// independent of the process locale, so a decimal comma never breaks the JSON.
void WriteNumber(double value, std::string& out) {
  out += platform::FormatDouble(value);
}

void WriteDateTime(const ValueNode::DateTimeValue& value, std::string& out) {
  const std::time_t seconds = static_cast<std::time_t>(value.seconds);
  std::tm local{};
  // localtime_r converts in the process's time zone, so the same seconds print differently under
  // different zones; tm_year counts from 1900 and tm_mon from 0. For example, seconds 0 and
  // milliseconds 5 in a UTC zone give "1970-01-01 00:00:00.005".
  localtime_r(&seconds, &local);
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "\"%04d-%02d-%02d %02d:%02d:%02d.%03d\"",
                                   local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour, local.tm_min, local.tm_sec, value.milliseconds);
  // A negative length means formatting failed, and then nothing is appended.
  if (length > 0)
    out.append(buffer, static_cast<size_t>(length));
}

// Items are always strings: {"a", "b"} gives ["a","b"].
void WriteList(const std::vector<std::string>& items, std::string& out) {
  out.push_back('[');
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0)
      out.push_back(',');
    WriteJsonString(items[i], out);
  }
  out.push_back(']');
}

// A static empty object lets AsObject return a reference when the value is not an object or holds
// no pointer.
const ObjectNode& EmptyObject() {
  static const ObjectNode empty;
  return empty;
}

}  // namespace

// std::in_place_index picks the alternative directly, so a value never lands in a different
// alternative than the one its factory names.
ValueNode ValueNode::Number(double value) {
  return ValueNode(Value(std::in_place_index<NUMBER>, value));
}

ValueNode ValueNode::Int(int64_t value) {
  return ValueNode(Value(std::in_place_index<INT>, value));
}

ValueNode ValueNode::String(std::string value) {
  return ValueNode(Value(std::in_place_index<STRING>, std::move(value)));
}

ValueNode ValueNode::List(std::vector<std::string> value) {
  return ValueNode(Value(std::in_place_index<LIST>, std::move(value)));
}

ValueNode ValueNode::DateTime(int64_t seconds, int milliseconds) {
  return ValueNode(Value(std::in_place_index<DATETIME>, DateTimeValue{seconds, milliseconds}));
}

ValueNode ValueNode::Bool(bool value) {
  return ValueNode(Value(std::in_place_index<BOOL>, value));
}

ValueNode ValueNode::Object(const ObjectNode& value) {
  // The nested object is a new shared const ObjectNode made from value, and copies of this
  // ValueNode share that one object.
  return ValueNode(Value(std::in_place_index<OBJECT>, std::make_shared<const ObjectNode>(value)));
}

double ValueNode::AsNumber() const {
  const double* value = std::get_if<NUMBER>(&value_);
  return value ? *value : 0.0;
}

int64_t ValueNode::AsInt() const {
  const int64_t* value = std::get_if<INT>(&value_);
  return value ? *value : 0;
}

const std::string& ValueNode::AsString() const {
  // The function-local static gives the caller a reference that stays valid when the kind differs.
  static const std::string empty;
  const std::string* value = std::get_if<STRING>(&value_);
  return value ? *value : empty;
}

const std::vector<std::string>& ValueNode::AsList() const {
  static const std::vector<std::string> empty;
  const std::vector<std::string>* value = std::get_if<LIST>(&value_);
  return value ? *value : empty;
}

ValueNode::DateTimeValue ValueNode::AsDateTime() const {
  const DateTimeValue* value = std::get_if<DATETIME>(&value_);
  return value ? *value : DateTimeValue{};
}

bool ValueNode::AsBool() const {
  const bool* value = std::get_if<BOOL>(&value_);
  return value ? *value : false;
}

const ObjectNode& ValueNode::AsObject() const {
  const auto* value = std::get_if<OBJECT>(&value_);
  return value && *value ? **value : EmptyObject();
}

void ValueNode::WriteJson(std::string& out) const {
  switch (GetType()) {
    case NUMBER:
      WriteNumber(AsNumber(), out);
      break;
    case INT:
      out += std::to_string(AsInt());
      break;
    case STRING:
      WriteJsonString(AsString(), out);
      break;
    case LIST:
      WriteList(AsList(), out);
      break;
    case DATETIME:
      WriteDateTime(AsDateTime(), out);
      break;
    case BOOL:
      out += AsBool() ? "true" : "false";
      break;
    case OBJECT:
      AsObject().WriteJson(out);
      break;
  }
}

void WriteJsonString(std::string_view text, std::string& out) {
  out.push_back('"');
  for (char c : text) {
    // char may be signed, but bytes above 0x7F match no case and fall to the default, so UTF-8
    // sequences stay intact.
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out.push_back(c);
    }
  }
  out.push_back('"');
}

}  // namespace analytics_core::utils
