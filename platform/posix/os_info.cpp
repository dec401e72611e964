/*
 * Reads the system version from an os-release file. Each KEY=value line goes into a map, and
 * comments, blank lines and lines without '=' are skipped; values lose their quotes. VERSION_ID is
 * returned when it is set and not empty, else ID, else empty text.
 */
#include "platform/os_info.h"

#include <fstream>
#include <map>
#include <string_view>

#include "platform/text_encoding.h"

namespace platform {

namespace {

// A value as os-release writes it: bare, or in single quotes, or in double quotes where a
// backslash escapes the next character.
std::string Unquote(std::string_view value) {
  // Only a value at least two characters long that starts and ends with the same quote is
  // unquoted, so '"abc' stays as written.
  if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') ||
      value.back() != value.front()) {
    return std::string(value);
  }
  char quote = value.front();
  value = value.substr(1, value.size() - 2);
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    // The backslash is dropped and the next character kept; a backslash that is last stays. Inside
    // single quotes every backslash is kept.
    if (quote == '"' && value[i] == '\\' && i + 1 < value.size())
      ++i;
    text += value[i];
  }
  return text;
}

std::map<std::string, std::string> ReadAssignments(std::ifstream& in) {
  std::map<std::string, std::string> values;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    size_t equals = line.find('=');
    if (line.empty() || line.front() == '#' || equals == std::string::npos)
      continue;
    // emplace keeps the first value of a repeated key. Neither the key nor the value is trimmed.
    values.emplace(line.substr(0, equals), Unquote(std::string_view(line).substr(equals + 1)));
  }
  return values;
}

}  // namespace

std::wstring OsReleaseVersion(const std::string& osReleaseFile) {
  std::ifstream in(osReleaseFile);
  if (!in)
    return L"";
  std::map<std::string, std::string> values = ReadAssignments(in);
  for (const char* key : {"VERSION_ID", "ID"}) {
    auto found = values.find(key);
    if (found != values.end() && !found->second.empty())
      return Utf8ToWide(found->second);
  }
  return L"";
}

std::wstring OsReleaseVersion() {
  std::ifstream probe("/etc/os-release");
  // /etc/os-release is used when it can be opened; otherwise the copy under /usr/lib is read.
  return OsReleaseVersion(probe ? "/etc/os-release" : "/usr/lib/os-release");
}

}  // namespace platform
