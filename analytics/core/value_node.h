// One property value of an analytics record: a kind tag and the value of that kind, and its
// JSON form. Values are immutable once made; a nested object is shared, never changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace analytics_core::utils {

class ObjectNode;

class ValueNode {
 public:
  // The order matches the alternatives of the stored variant.
  enum Type : uint8_t { NUMBER, INT, STRING, LIST, DATETIME, BOOL, OBJECT };

  struct DateTimeValue {
    int64_t seconds = 0;  // since the Unix epoch
    int milliseconds = 0;
  };

  static ValueNode Number(double value);
  static ValueNode Int(int64_t value);
  static ValueNode String(std::string value);
  static ValueNode List(std::vector<std::string> value);
  static ValueNode DateTime(int64_t seconds, int milliseconds);
  static ValueNode Bool(bool value);
  static ValueNode Object(const ObjectNode& value);

  Type GetType() const { return static_cast<Type>(value_.index()); }

  // Each reader gives the value when it is of that kind, and 0, false or empty otherwise.
  double AsNumber() const;
  int64_t AsInt() const;
  const std::string& AsString() const;
  const std::vector<std::string>& AsList() const;
  DateTimeValue AsDateTime() const;
  bool AsBool() const;
  const ObjectNode& AsObject() const;

  // Appends the JSON form: numbers as a default-formatted double (6 significant digits),
  // strings escaped, date-times as quoted local time "YYYY-MM-DD hh:mm:ss.mmm".
  void WriteJson(std::string& out) const;

 private:
  using Value = std::variant<double, int64_t, std::string, std::vector<std::string>, DateTimeValue,
                             bool, std::shared_ptr<const ObjectNode>>;

  explicit ValueNode(Value value) : value_(std::move(value)) {}

  Value value_;
};

// Appends `text` between double quotes with backspace, tab, newline, form feed, carriage
// return, the double quote and the backslash escaped; every other byte unchanged.
void WriteJsonString(std::string_view text, std::string& out);

}  // namespace analytics_core::utils
