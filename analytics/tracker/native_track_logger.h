// The local event log kept in a text file, one entry per line. The tracker opens it at
// start; nothing in the installer appends to it.
#pragma once

#include <string>

#include "analytics/tracker/track_logger.h"

namespace keltori::tracking {

class NativeTrackLogger : public TrackLogger {
 public:
  // `path` "" is a log without a file: it has no entries.
  explicit NativeTrackLogger(std::string path);

  std::vector<std::string> readEntries(size_t firstLine, size_t count) const override;
  bool clear() override;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace keltori::tracking
