// Property containers: what each kind of value looks like in JSON, key order, replacement
// and merging, and the string rule with its messages.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "analytics/core/object_node.h"
#include "analytics/core/properties_node.h"
#include "tests/analytics/analytics_test_support.h"

namespace {

using analytics_core::PropertiesNode;
using analytics_core::utils::ObjectNode;
using analytics_core::utils::ValueNode;

// Each case applies `set` to a fresh node and compares the output with `json` byte for byte.
struct SerialisationCase {
  const char* name;
  std::function<void(ObjectNode&)> set;
  std::string json;
};

TEST(PropertyNodes, EachKindSerialisesExactly) {
  // The date-time cases expect UTC wall-clock text.
  analytics_test::ScopedTimeZone utc("UTC");
  ObjectNode inner;
  inner.SetNumber("a", 1);
  // Doubles keep six significant digits: 1234567 becomes 1.23457e+06 and 0.00001 becomes 1e-05,
  // while 100000 and -2 fit and print with no exponent or fraction.
  const SerialisationCase cases[] = {
      {"double", [](ObjectNode& n) { n.SetNumber("k", 12.5); }, R"({"k":12.5})"},
      {"double rounded to 6 digits", [](ObjectNode& n) { n.SetNumber("k", 1234567.0); },
       R"({"k":1.23457e+06})"},
      {"whole double", [](ObjectNode& n) { n.SetNumber("k", -2.0); }, R"({"k":-2})"},
      {"small double", [](ObjectNode& n) { n.SetNumber("k", 0.00001); }, R"({"k":1e-05})"},
      {"double 0.1", [](ObjectNode& n) { n.SetNumber("k", 0.1); }, R"({"k":0.1})"},
      {"double 100000", [](ObjectNode& n) { n.SetNumber("k", 100000.0); }, R"({"k":100000})"},
      {"int", [](ObjectNode& n) { n.SetNumber("k", -7); }, R"({"k":-7})"},
      {"smallest int", [](ObjectNode& n) { n.SetNumber("k", INT_MIN); }, R"({"k":-2147483648})"},
      {"64-bit int", [](ObjectNode& n) { n.SetValue("k", ValueNode::Int(1000000000005)); },
       R"({"k":1000000000005})"},
      {"true", [](ObjectNode& n) { n.SetBool("k", true); }, R"({"k":true})"},
      {"false", [](ObjectNode& n) { n.SetBool("k", false); }, R"({"k":false})"},
      {"escapes, slash kept", [](ObjectNode& n) { n.SetString("k", "q\"b\\s/\n\r\t"); },
       R"({"k":"q\"b\\s/\n\r\t"})"},
      // Backspace and form feed cannot pass the string rule; a list carries them.
      {"backspace and form feed in a list", [](ObjectNode& n) { n.SetList("k", {"\b\f"}); },
       R"({"k":["\b\f"]})"},
      {"UTF-8 unchanged", [](ObjectNode& n) { n.SetString("k", "\xe4\xb8\xad"); },
       "{\"k\":\"\xe4\xb8\xad\"}"},
      {"C string", [](ObjectNode& n) { n.SetString("k", static_cast<const char*>("c")); },
       R"({"k":"c"})"},
      {"null C string stores nothing",
       [](ObjectNode& n) { n.SetString("k", static_cast<const char*>(nullptr)); }, "{}"},
      {"list",
       [](ObjectNode& n) {
         // List items get the same escaping as strings, and an empty item is kept as "".
         n.SetList("k", {"a", "b\"c", ""});
       },
       R"({"k":["a","b\"c",""]})"},
      {"empty list", [](ObjectNode& n) { n.SetList("k", {}); }, R"({"k":[]})"},
      {"list keeps other control bytes", [](ObjectNode& n) { n.SetList("k", {"\x01"}); },
       "{\"k\":[\"\x01\"]}"},
      {"date-time", [](ObjectNode& n) { n.SetDateTime("k", 1000000000, 5); },
       R"({"k":"2001-09-09 01:46:40.005"})"},
      {"date-time at the epoch", [](ObjectNode& n) { n.SetDateTime("k", 0, 999); },
       R"({"k":"1970-01-01 00:00:00.999"})"},
      {"date-time before the epoch", [](ObjectNode& n) { n.SetDateTime("k", -1, 0); },
       R"({"k":"1969-12-31 23:59:59.000"})"},
      {"nested object", [&](ObjectNode& n) { n.SetObject("k", inner); }, R"({"k":{"a":1}})"},
      {"empty", [](ObjectNode&) {}, "{}"},
  };
  // A new node per case keeps one case's keys out of the next.
  for (const auto& c : cases) {
    ObjectNode node;
    c.set(node);
    EXPECT_EQ(node.ToJson(), c.json) << c.name;
  }
}

TEST(PropertyNodes, DateTimeIsLocalTime) {
  // In a POSIX TZ string "-8" means eight hours east of UTC, so 1000000000 (01:46:40 UTC) shows as
  // 09:46:40.
  analytics_test::ScopedTimeZone eightHoursEast("XST-8");
  ObjectNode node;
  node.SetDateTime("k", 1000000000, 5);
  EXPECT_EQ(node.ToJson(), R"({"k":"2001-09-09 09:46:40.005"})");
}

TEST(PropertyNodes, KeysInByteOrderWithoutSpaces) {
  ObjectNode node;
  node.SetNumber("b", 1);
  node.SetString("a", "x\"y");
  EXPECT_EQ(node.ToJson(), R"({"a":"x\"y","b":1})");

  ObjectNode mixed;
  // Keys are ordered by raw bytes: '$' (0x24) before 'A' (0x41), "A" before "A1" as its prefix,
  // 'Z' before '_' (0x5f) before 'a', and the 0xc3 lead byte last.
  for (const char* key : {"\xc3\xa9", "a", "_a", "Z", "$a", "A1", "A"})
    mixed.SetBool(key, true);
  EXPECT_EQ(mixed.ToJson(),
            "{\"$a\":true,\"A\":true,\"A1\":true,\"Z\":true,\"_a\":true,\"a\":true,"
            "\"\xc3\xa9\":true}");
}

TEST(PropertyNodes, SettersReplaceAndMergeOverwrites) {
  ObjectNode node;
  node.SetString("k", "first");
  // A setter replaces the key even when the new value is of another kind.
  node.SetNumber("k", 2);
  node.SetBool("keep", true);
  EXPECT_EQ(node.ToJson(), R"({"k":2,"keep":true})");

  ObjectNode other;
  other.SetString("k", "merged");
  other.SetNumber("new", 1.5);
  node.MergeFrom(other);
  EXPECT_EQ(node.ToJson(), R"({"k":"merged","keep":true,"new":1.5})");
  // Merging a node into itself changes nothing, so it still holds three keys.
  node.MergeFrom(node);
  EXPECT_EQ(node.Size(), 3u);

  EXPECT_TRUE(node.Remove("k"));
  // Removing a key that is no longer there returns false.
  EXPECT_FALSE(node.Remove("k"));
  EXPECT_EQ(node.Find("k"), nullptr);
  ASSERT_NE(node.Find("new"), nullptr);
  EXPECT_EQ(node.Find("new")->GetType(), ValueNode::NUMBER);
}

// Objects are left out whichever way they arrive (SetObject, SetValue or a merge), so only "plain"
// is serialised.
TEST(PropertyNodes, PropertiesHoldNoNestedObjects) {
  ObjectNode inner;
  inner.SetNumber("a", 1);
  PropertiesNode properties;
  properties.SetObject("direct", inner);
  properties.SetValue("value", ValueNode::Object(inner));
  ObjectNode withObject;
  withObject.SetObject("merged", inner);
  withObject.SetNumber("plain", 1);
  properties.MergeFrom(withObject);
  EXPECT_EQ(properties.ToJson(), R"({"plain":1})");
}

// A reader for a kind other than the stored one gives that kind's default and does not convert:
// Int(3) reads as "".
TEST(PropertyNodes, ReadersGiveDefaultsForOtherKinds) {
  const ValueNode text = ValueNode::String("s");
  EXPECT_EQ(text.AsString(), "s");
  EXPECT_EQ(text.AsInt(), 0);
  EXPECT_EQ(text.AsNumber(), 0.0);
  EXPECT_FALSE(text.AsBool());
  EXPECT_TRUE(text.AsList().empty());
  EXPECT_EQ(text.AsDateTime().seconds, 0);
  EXPECT_TRUE(text.AsObject().Empty());
  EXPECT_EQ(ValueNode::Int(3).AsString(), "");
}

struct StringRuleCase {
  const char* name;
  std::string value;
  // The text of `problem` also picks which stderr message is expected.
  const char* problem;  // null when the value is kept
};

TEST(PropertyNodes, StringRuleRefusesLongOrMalformedValues) {
  // 8192 bytes is the longest accepted value, and tab, newline and CR are the only control bytes
  // that pass; other control bytes, DEL, surrogates, overlong forms, code points past U+10FFFF and
  // cut-short sequences are refused.
  const StringRuleCase cases[] = {
      {"8192 bytes", std::string(8192, 'a'), nullptr},
      {"8193 bytes", std::string(8193, 'a'), "too long"},
      {"tab, newline, carriage return", "a\tb\nc\rd", nullptr},
      {"printable ASCII", " ~", nullptr},
      {"two-byte", "\xc3\xa9", nullptr},
      {"three-byte", "\xe4\xb8\xad", nullptr},
      {"four-byte", "\xf0\x9f\x98\x80", nullptr},
      {"highest code point", "\xf4\x8f\xbf\xbf", nullptr},
      {"byte 0x01", "a\x01", "not valid"},
      {"NUL byte", std::string("a\0b", 3), "not valid"},
      {"DEL", "\x7f", "not valid"},
      {"surrogate ED A0 80", "\xed\xa0\x80", "not valid"},
      {"overlong C0 80", "\xc0\x80", "not valid"},
      {"overlong E0 80 80", "\xe0\x80\x80", "not valid"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "not valid"},
      {"lead F5", "\xf5\x80\x80\x80", "not valid"},
      {"cut short", "\xe4\xb8", "not valid"},
      {"lone continuation byte", "\x80", "not valid"},
  };
  for (const auto& c : cases) {
    ObjectNode node;
    // The rule reports a refusal on stderr, so stderr is captured around each SetString.
    testing::internal::CaptureStderr();
    node.SetString("k", c.value);
    const std::string err = testing::internal::GetCapturedStderr();
    if (!c.problem) {
      EXPECT_EQ(err, "") << c.name;
      ASSERT_NE(node.Find("k"), nullptr) << c.name;
      EXPECT_EQ(node.Find("k")->AsString(), c.value) << c.name;
      continue;
    }
    EXPECT_EQ(node.Find("k"), nullptr) << c.name;
    // Both messages quote the refused value unchanged, followed by a newline.
    const std::string expected =
        std::string(c.problem) == "too long"
            ? "String property 'k' is too long, value: " + c.value + "\n"
            : "String property 'k' is not valid UTF-8 string, value: " + c.value + "\n";
    EXPECT_EQ(err, expected) << c.name;
  }
}

TEST(PropertyNodes, RefusedStringKeepsTheEarlierValue) {
  ObjectNode node;
  node.SetString("k", "old");
  testing::internal::CaptureStderr();
  node.SetString("k", "\x01");
  // The refusal message is read only to clear the capture; this test checks only that the earlier
  // value stays.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(node.ToJson(), R"({"k":"old"})");
}

}  // namespace
