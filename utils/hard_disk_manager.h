// Free disk space of the drive a folder lives on, kept from the last query.
#pragma once

#include <cstdint>
#include <string_view>

namespace Utils {

class HardDiskManager {
 public:
  HardDiskManager() = default;
  virtual ~HardDiskManager() = default;

  // Fills the three counters for the file system of the folder (or of its nearest existing
  // parent). On failure logs the error code and sets the counters to 0, so a caller that
  // reads them anyway sees no free space.
  bool CheckFreeSpace(std::wstring_view folder);

  uint64_t GetFreeBytesAvailableToCaller() const { return freeBytesAvailableToCaller_; }
  uint64_t GetTotalNumberOfBytes() const { return totalNumberOfBytes_; }
  uint64_t GetTotalNumberOfFreeBytes() const { return totalNumberOfFreeBytes_; }

 private:
  uint64_t freeBytesAvailableToCaller_ = 0;
  uint64_t totalNumberOfBytes_ = 0;
  uint64_t totalNumberOfFreeBytes_ = 0;
};

}  // namespace Utils
