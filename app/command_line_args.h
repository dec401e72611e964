// The installer's switches: each command-line element becomes one entry of a map, "-key=value"
// split at the first "=", anything else a key with an empty value. The first occurrence of a
// key wins; keys are case-sensitive.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CommandLineArgs {
 public:
  explicit CommandLineArgs(const std::vector<std::wstring>& elements);

  bool Has(const std::wstring& key) const { return values_.count(key) != 0; }

  // The value, or "" when the key is absent.
  std::wstring GetString(const std::wstring& key) const;
  // The value read as a decimal number; `fallback` when it is absent, not a number, or out
  // of range.
  int32_t GetInt(const std::wstring& key, int32_t fallback) const;
  double GetDouble(const std::wstring& key, double fallback) const;
  // True only for the exact value "true".
  bool GetBool(const std::wstring& key) const;

 private:
  std::map<std::wstring, std::wstring> values_;
};
