#include "utils/hard_disk_manager.h"

#include <gtest/gtest.h>

#include "platform/text_encoding.h"
#include "tests/test_util.h"

namespace {

TEST(HardDiskManager, FillsTheCountersForAFolderYetToBeCreated) {
  test::TempDir dir;
  Utils::HardDiskManager disk;
  EXPECT_EQ(disk.GetTotalNumberOfBytes(), 0u);

  ASSERT_TRUE(disk.CheckFreeSpace(platform::FromNativePath(dir / "Quorvane/not/yet")));
  EXPECT_GT(disk.GetTotalNumberOfBytes(), 0u);
  EXPECT_LE(disk.GetFreeBytesAvailableToCaller(), disk.GetTotalNumberOfFreeBytes());
  EXPECT_LE(disk.GetTotalNumberOfFreeBytes(), disk.GetTotalNumberOfBytes());

  // A failed query leaves no stale figures behind for a caller that reads them anyway.
  EXPECT_FALSE(disk.CheckFreeSpace(L""));
  EXPECT_EQ(disk.GetFreeBytesAvailableToCaller(), 0u);
  EXPECT_EQ(disk.GetTotalNumberOfBytes(), 0u);
  EXPECT_EQ(disk.GetTotalNumberOfFreeBytes(), 0u);
}

}  // namespace
