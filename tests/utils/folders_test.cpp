#include "utils/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/text_encoding.h"
#include "tests/platform/scoped_env.h"
#include "tests/test_util.h"

namespace {

using platform::FromNativePath;

constexpr char kWorkFolder[] = "~KelToriTemp.92482B06FB471E17";

bool IsEmptyFolder(const std::string& path) {
  return std::filesystem::is_empty(path);
}

// An existing folder below `dir` whose path has exactly `length` characters.
std::string FolderOfLength(const test::TempDir& dir, size_t length) {
  std::string path = dir.Path() + "/" + std::string(length - dir.Path().size() - 1, 'a');
  std::filesystem::create_directory(path);
  return path;
}

TEST(GetTempWorkDir, CreatesThePrivateFolderOnceAndReusesIt) {
  test::TempDir dir;
  test::ScopedEnv tmpdir("TMPDIR", dir.Path() + "/");
  std::string expected = dir / kWorkFolder + "/";
  EXPECT_EQ(Utils::GetTempWorkDir(), FromNativePath(expected));
  struct stat info;
  ASSERT_EQ(stat(expected.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  test::WriteFile(expected + "Quorvane_un_asa.exe", "x");
  EXPECT_EQ(Utils::GetTempWorkDir(), FromNativePath(expected));
  EXPECT_EQ(test::ReadFile(expected + "Quorvane_un_asa.exe"), "x");
}

TEST(GetTempWorkDir, GivesNothingWhenTheFolderCannotBeUsed) {
  test::TempDir dir;
  {
    test::ScopedEnv tmpdir("TMPDIR", dir / "missing");
    EXPECT_EQ(Utils::GetTempWorkDir(), L"");
    EXPECT_TRUE(IsEmptyFolder(dir.Path()));
  }
  {
    // A link planted where the work folder belongs is not followed.
    std::filesystem::create_directory(dir / "planted");
    std::filesystem::create_directory_symlink(dir / "planted", dir / kWorkFolder);
    test::ScopedEnv tmpdir("TMPDIR", dir.Path());
    EXPECT_EQ(Utils::GetTempWorkDir(), L"");
  }
}

TEST(GetTempWorkDir, KeepsWithinTheCallersPathLimit) {
  test::TempDir dir;
  // The work folder adds "/" + 29 characters + "/" to the temporary folder.
  std::string fits = FolderOfLength(dir, 260 - 31);
  {
    test::ScopedEnv tmpdir("TMPDIR", fits);
    EXPECT_EQ(Utils::GetTempWorkDir().size(), 260u);
  }
  std::string tooLong = fits.substr(0, fits.size() - 1) + "bb";
  std::filesystem::create_directory(tooLong);
  test::ScopedEnv tmpdir("TMPDIR", tooLong);
  EXPECT_EQ(Utils::GetTempWorkDir(), L"");
  EXPECT_TRUE(IsEmptyFolder(tooLong));
}

TEST(CreateDirectoryTree, CreatesEveryMissingLevel) {
  test::TempDir dir;
  EXPECT_TRUE(Utils::CreateDirectoryTree(FromNativePath(dir / "a/b/c/")));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(Utils::CreateDirectoryTree(FromNativePath(dir / "a/b/c")));  // already there

  EXPECT_TRUE(Utils::CreateDirectoryTree(FromNativePath(dir.Path()) + L"\\x\\y"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "x/y"));

  test::WriteFile(dir / "file", "x");
  EXPECT_FALSE(Utils::CreateDirectoryTree(FromNativePath(dir / "file")));
  EXPECT_FALSE(Utils::CreateDirectoryTree(FromNativePath(dir / "file/sub")));
  EXPECT_FALSE(Utils::CreateDirectoryTree(L""));
}

TEST(CreateDirectoryTree, RefusesPathsLongerThan260Characters) {
  test::TempDir dir;
  std::string base = dir / "long/";
  std::string path260 = base + std::string(260 - base.size(), 'n');
  std::string path261 = base + std::string(261 - base.size(), 'n');
  ASSERT_EQ(path261.size(), 261u);
  EXPECT_FALSE(Utils::CreateDirectoryTree(FromNativePath(path261)));
  EXPECT_TRUE(IsEmptyFolder(dir.Path()));
  EXPECT_TRUE(Utils::CreateDirectoryTree(FromNativePath(path260)));
  EXPECT_TRUE(std::filesystem::is_directory(path260));
}

}  // namespace
