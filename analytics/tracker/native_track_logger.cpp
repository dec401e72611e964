/*
 * Reads and empties the line-based log file at path_, opening it anew on each call.
 */
#include "analytics/tracker/native_track_logger.h"

#include <fstream>
#include <utility>

#include "platform/paths.h"
#include "platform/text_encoding.h"

namespace keltori::tracking {

NativeTrackLogger::NativeTrackLogger(std::string path) : path_(std::move(path)) {}

std::vector<std::string> NativeTrackLogger::readEntries(size_t firstLine, size_t count) const {
  std::vector<std::string> entries;
  std::ifstream in(path_);
  std::string line;
  for (size_t index = 0; entries.size() < count && std::getline(in, line); ++index) {
    if (index >= firstLine)
      entries.push_back(line);
  }
  return entries;
}

// Truncates the file to zero length; returns false only when an existing file cannot be opened for
// writing.
bool NativeTrackLogger::clear() {
  if (path_.empty() || !platform::PathExists(platform::Utf8ToWide(path_)))
    return true;  // nothing logged, nothing to empty
  std::ofstream out(path_, std::ios::trunc);
  return static_cast<bool>(out);
}

}  // namespace keltori::tracking
