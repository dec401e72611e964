#include "platform/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/text_encoding.h"
#include "tests/support/lib/scoped_env.h"
#include "tests/test_util.h"

namespace {

using platform::CreatePrivateFolder;
using platform::FromNativePath;

mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(TempFolder, FollowsTheEnvironment) {
  test::ScopedEnv tmpdir("TMPDIR", "/var/tmp/x/");
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  EXPECT_EQ(platform::UserTempFolder(), L"/var/tmp/x");
  {
    test::ScopedEnv empty("TMPDIR", "");
    EXPECT_EQ(platform::UserTempFolder(), L"/run/user/1000");
    test::ScopedEnv none("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(platform::UserTempFolder(), L"/tmp");
  }
}

TEST(TempFolder, CreatesAPrivateFolderOrAcceptsOurOwn) {
  test::TempDir dir;
  std::string path = dir / "work";
  ASSERT_TRUE(CreatePrivateFolder(FromNativePath(path) + L"/"));
  EXPECT_EQ(ModeOf(path), 0700u);

  test::WriteFile(path + "/kept", "x");
  EXPECT_TRUE(CreatePrivateFolder(FromNativePath(path)));
  EXPECT_EQ(test::ReadFile(path + "/kept"), "x");

  // Our own folder that others could enter is narrowed, not refused.
  chmod(path.c_str(), 0777);
  EXPECT_TRUE(CreatePrivateFolder(FromNativePath(path)));
  EXPECT_EQ(ModeOf(path), 0700u);

  EXPECT_FALSE(CreatePrivateFolder(FromNativePath(dir / "missing/work")));  // one level only
}

TEST(TempFolder, RefusesWhatIsNotOurOwnRealFolder) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "elsewhere");
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "link");
  test::WriteFile(dir / "file", "x");
  for (const char* name : {"link", "link/", "file"}) {
    EXPECT_FALSE(CreatePrivateFolder(FromNativePath(dir / name))) << name;
  }

  if (geteuid() != 0)
    GTEST_SKIP() << "handing a folder to another user needs the superuser";
  std::string foreign = dir / "foreign";
  std::filesystem::create_directory(foreign);
  chmod(foreign.c_str(), 0700);
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(CreatePrivateFolder(FromNativePath(foreign)));
  EXPECT_EQ(ModeOf(foreign), 0700u);
}

}  // namespace
