// The rules every analytics record obeys. Each check writes the one line that says what is
// wrong to standard error and returns false.
#pragma once

#include <string_view>

namespace analytics_core {

// Event names and property keys: 1 to 100 bytes, a letter, "_" or "$" first, then letters,
// digits, "_" or "$". `label` is "Event Name" or "Property Key".
bool CheckName(std::string_view name, std::string_view label);

// Distinct and original ids: 1 to 255 bytes. `label` is "Distinct ID" or "Original ID".
bool CheckId(std::string_view id, std::string_view label);

// String property values: at most 8192 bytes of acceptable UTF-8 (see IsAcceptableUtf8).
bool CheckStringValue(std::string_view key, std::string_view value);

// Well-formed UTF-8 whose only control bytes are TAB, LF and CR.
bool IsAcceptableUtf8(std::string_view text);

}  // namespace analytics_core
