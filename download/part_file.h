// The files a download writes before the package is in place ("<save>.part", "<save>_0",
// "<save>_1"). Nothing is ever written or read through a name planted there: a part is
// opened without following links (and without waiting on a FIFO), and an existing one is
// used only when it is a regular file of the effective user with no other name. Anything
// else at the name is removed and a new, empty file is made exclusively, mode 0600.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "platform/unique_handle.h"

class PartFile {
 public:
  using Stream = platform::UniqueFile;

  // For appending. With `keep` an existing part of ours is kept and its bytes count (for a
  // resumed transfer); without it the part always starts empty.
  static PartFile OpenForAppend(const std::string& path, bool keep = true);
  // An existing part of ours, for reading.
  static PartFile OpenForReading(const std::string& path);

  bool IsOpen() const { return stream_ != nullptr; }
  // Hands the open file over (null when it could not be opened; see Error()).
  Stream TakeStream() { return std::move(stream_); }
  // Bytes in the part when it was opened.
  int64_t Size() const { return size_; }
  // The errno value of the failure, 0 when open.
  int Error() const { return error_; }

 private:
  Stream stream_;
  int64_t size_ = 0;
  int error_ = 0;
};
