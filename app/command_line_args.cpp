/*
 * Splits command-line elements into a key-to-value map once, then answers lookups, converting a
 * value to a number or a boolean on each call.
 */
#include "app/command_line_args.h"

#include "platform/number_text.h"

CommandLineArgs::CommandLineArgs(const std::vector<std::wstring>& elements) {
  for (const std::wstring& element : elements) {
    // Only elements that start with "-" are split. "a=b" stays a whole key with an empty value,
    // while "-x=1=2" gives key "-x" and value "1=2".
    size_t equals = element.starts_with(L'-') ? element.find(L'=') : std::wstring::npos;
    if (equals == std::wstring::npos) {
      values_.emplace(element, L"");  // emplace keeps the first occurrence
    } else {
      values_.emplace(element.substr(0, equals), element.substr(equals + 1));
    }
  }
}

std::wstring CommandLineArgs::GetString(const std::wstring& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::wstring() : it->second;
}

int32_t CommandLineArgs::GetInt(const std::wstring& key, int32_t fallback) const {
  return platform::ParseLeadingInt32(GetString(key)).value_or(fallback);
}

double CommandLineArgs::GetDouble(const std::wstring& key, double fallback) const {
  return platform::ParseLeadingDouble(GetString(key)).value_or(fallback);
}

bool CommandLineArgs::GetBool(const std::wstring& key) const {
  return GetString(key) == L"true";
}
