/*
 * Checks that a disk space query measures the nearest existing folder of a path, matching statvfs
 * on the temporary folder. Also checks that an empty path fails with ENOENT and leaves the output
 * struct untouched.
 */
#include "platform/disk_space.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "platform/text_encoding.h"
#include "tests/test_util.h"

namespace {

TEST(DiskSpace, AFolderYetToBeCreatedIsMeasuredByItsAncestor) {
  test::TempDir dir;
  struct statvfs expected;
  ASSERT_EQ(statvfs(dir.Path().c_str(), &expected), 0);

  test::WriteFile(dir / "file", "x");
  // Each of these resolves to the temporary folder's file system: a path below missing folders,
  // one typed with backslashes, and one below a regular file.
  for (const std::string& path :
       {dir.Path(), dir / "not/yet/created/", dir / "a\\typed\\path", dir / "file/below"}) {
    platform::DiskSpace space;
    ASSERT_EQ(platform::QueryDiskSpace(platform::FromNativePath(path), space), 0) << path;
    // Total bytes are the block count times the fragment size, as statvfs reports them.
    EXPECT_EQ(space.totalBytes, uint64_t{expected.f_blocks} * expected.f_frsize) << path;
    EXPECT_GT(space.totalBytes, 0u);
    EXPECT_LE(space.freeBytesAvailableToCaller, space.totalFreeBytes);
    EXPECT_LE(space.totalFreeBytes, space.totalBytes);
  }
}

TEST(DiskSpace, AnEmptyPathFailsWithItsCode) {
  platform::DiskSpace space;
  space.totalBytes = 7;
  EXPECT_EQ(platform::QueryDiskSpace(L"", space), ENOENT);
  EXPECT_EQ(space.totalBytes, 7u);
}

}  // namespace
