// What the analytics tests share: a fixed time zone, and records with their random parts
// taken out so the rest can be compared byte for byte.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <string>

namespace analytics_test {

// Sets TZ for the life of the object, so date-times format the same on every machine.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ"))
      saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A serialised record with "_track_id" replaced by 0 (and, when `maskTime`, "time" too),
// and the values that were there.
struct MaskedRecord {
  std::string text;
  int64_t trackId = -1;
  int64_t time = -1;
};

inline MaskedRecord Mask(const std::string& record, bool maskTime) {
  MaskedRecord masked{record};
  std::smatch match;
  static const std::regex trackId("^\\{\"_track_id\":([0-9]+),");
  if (std::regex_search(masked.text, match, trackId)) {
    masked.trackId = std::stoll(match[1]);
    masked.text = std::regex_replace(masked.text, trackId, "{\"_track_id\":0,");
  }
  static const std::regex time(",\"time\":([0-9]+),\"type\":");
  if (maskTime && std::regex_search(masked.text, match, time)) {
    masked.time = std::stoll(match[1]);
    masked.text = std::regex_replace(masked.text, time, ",\"time\":0,\"type\":");
  }
  return masked;
}

}  // namespace analytics_test
