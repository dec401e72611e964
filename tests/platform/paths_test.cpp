/*
 * Tests the wide-string path helpers. These cover joining with one separator, splitting into
 * folder and name with either slash, existence and directory checks, one-level folder creation,
 * and the running program's own path.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include "platform/module_path.h"
#include "platform/text_encoding.h"
#include "tests/test_util.h"

namespace {

using platform::FromNativePath;

// Separators are trimmed on both sides of the seam, so "/opt/" and "//x" still meet with a single
// slash. An empty part adds neither text nor a separator.
TEST(Paths, JoinPathInsertsExactlyOneSeparator) {
  struct Case {
    std::wstring a, b, joined;
  } cases[] = {
      {L"/opt", L"Quorvane", L"/opt/Quorvane"},
      {L"/opt/", L"Quorvane", L"/opt/Quorvane"},
      {L"/opt", L"/Quorvane", L"/opt/Quorvane"},
      {L"/opt/", L"//Quorvane", L"/opt/Quorvane"},
      {L"D:\\Apps\\", L"Quorvane", L"D:\\Apps\\Quorvane"},  // a typed backslash counts too
      {L"", L"Quorvane", L"Quorvane"},
      {L"/opt", L"", L"/opt"},
      {L"/", L"tmp", L"/tmp"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::JoinPath(c.a, c.b), c.joined) << c.a << L"|" << c.b;
}

// A root-level path keeps "/" as its folder, a bare name has an empty folder, and a trailing
// separator leaves an empty name.
TEST(Paths, SplittingTreatsBothSeparatorsAlike) {
  struct Case {
    std::wstring path, folder, name;
  } cases[] = {
      {L"/usr/bin/setup.exe", L"/usr/bin", L"setup.exe"},
      {L"D:\\Apps\\setup.exe", L"D:\\Apps", L"setup.exe"},
      {L"/home/u\\mixed/a.ini", L"/home/u\\mixed", L"a.ini"},
      {L"/setup", L"/", L"setup"},
      {L"setup", L"", L"setup"},
      {L"/opt/Quorvane/", L"/opt/Quorvane", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(platform::FileNameOf(c.path), c.name) << c.path;
  }
}

TEST(Paths, ExistenceAndFolderCreation) {
  test::TempDir dir;
  std::wstring root = FromNativePath(dir.Path());
  test::WriteFile(dir / "file", "x");
  EXPECT_TRUE(platform::PathExists(root + L"/file"));
  EXPECT_FALSE(platform::IsDirectory(root + L"/file"));
  EXPECT_TRUE(platform::IsDirectory(root));
  EXPECT_FALSE(platform::PathExists(root + L"/missing"));
  // An empty path counts as not existing rather than as the current folder.
  EXPECT_FALSE(platform::PathExists(L""));

  EXPECT_TRUE(platform::CreateFolder(root + L"/sub"));
  EXPECT_TRUE(platform::IsDirectory(root + L"/sub"));
  // A second creation of the same folder fails, and errno is read right after the call so that
  // nothing in between can overwrite EEXIST.
  EXPECT_FALSE(platform::CreateFolder(root + L"/sub"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(platform::CreateFolder(root + L"/missing/sub"));  // one level only
}

TEST(ModulePath, IsThisTestProgram) {
  std::wstring path = platform::ModuleFilePath();
  // The name is the test binary's own and the path is absolute, so it is usable from any working
  // folder.
  EXPECT_EQ(platform::FileNameOf(path), L"quorvane-tests-platform");
  EXPECT_EQ(path.front(), L'/');
  EXPECT_TRUE(platform::PathExists(path));
}

}  // namespace
