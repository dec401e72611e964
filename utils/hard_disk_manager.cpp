/*
 * Queries a folder's file system for its space and keeps the three counters for the getters.
 */
#include "utils/hard_disk_manager.h"

#include "platform/disk_space.h"
#include "utils/debug_log.h"

namespace Utils {

bool HardDiskManager::CheckFreeSpace(std::wstring_view folder) {
  platform::DiskSpace space;
  int error = platform::QueryDiskSpace(folder, space);
  // The counters are copied before the error check, so after a failure they hold whatever the
  // query left.
  freeBytesAvailableToCaller_ = space.freeBytesAvailableToCaller;
  totalNumberOfBytes_ = space.totalBytes;
  totalNumberOfFreeBytes_ = space.totalFreeBytes;
  if (error != 0) {
    KT_LOG(L"Utils::HardDiskManager::CheckFreeSpace", 35,
           L"HardDiskManager::CheckFreeSpace FAIL code=%ld\r\n", static_cast<long>(error));
    return false;
  }
  return true;
}

}  // namespace Utils
