// Counts the files renamed into a folder while it is watched (inotify): each atomic replace
// of a file there is one rename.
#pragma once

#include <string>

namespace test {

class ReplaceCounter {
 public:
  // Counts renames onto `name` in `folder`, or onto any name when `name` is ""; throws
  // std::system_error when the folder cannot be watched.
  explicit ReplaceCounter(const std::string& folder, std::string name = "");
  ~ReplaceCounter();
  ReplaceCounter(const ReplaceCounter&) = delete;
  ReplaceCounter& operator=(const ReplaceCounter&) = delete;

  // The renames since the last call. The kernel queues the event before rename returns, so
  // every rename made before the call is counted.
  int Take();

 private:
  int fd_;
  std::string name_;
};

}  // namespace test
