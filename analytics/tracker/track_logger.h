// The tracker's local event log, as applications may read it.
#pragma once

#include <string>
#include <vector>

namespace keltori::tracking {

class TrackLogger {
 public:
  virtual ~TrackLogger() = default;
  // Up to `count` entries (lines) starting at line `firstLine` (0 is the first).
  virtual std::vector<std::string> readEntries(size_t firstLine, size_t count) const = 0;
  // Empties the log; false when it could not be emptied.
  virtual bool clear() = 0;
};

}  // namespace keltori::tracking
