// User-profile changes: every known profile key has one operation (set once, increment,
// set, append), and a value for it becomes one profile record of the analytics core.
// A key used the wrong way, or not in the catalogue, throws KtException.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace keltori::tracking {

enum class ProfileOperation : int { SetOnce = 1, Increment = 2, Set = 3, Append = 4 };

// The operation of a profile key; nullopt for a key the catalogue does not know.
std::optional<ProfileOperation> ProfileOperationOf(const std::string& key);

// Each returns whether the core queued the record (it refuses what breaks its rules).
bool ProfileUserPropertyString(const std::string& key, const std::string& value);
bool ProfileUserPropertyNumber(const std::string& key, int32_t value);  // sent as INT
bool ProfileUserPropertyNumber(const std::string& key, double value);   // sent as NUMBER
// `time`: milliseconds since the Unix epoch when 157789440000 or more, else seconds.
bool ProfileUserPropertyDateTime(const std::string& key, int64_t time);

}  // namespace keltori::tracking
