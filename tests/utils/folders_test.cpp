/*
 * Tests Utils::GetTempWorkDir and Utils::CreateDirectoryTree on folders made under test::TempDir,
 * with TMPDIR pointed at them through test::ScopedEnv. GetTempWorkDir should give the folder named
 * kWorkFolder inside the temporary folder, mode 0700 and ending in a slash. When that name is
 * taken by something else, it should give a fresh folder with a random suffix instead. It gives an
 * empty string when no usable folder fits in 260 characters. CreateDirectoryTree must build every
 * missing level, refuse files, empty paths and paths over 260 characters, and never leave new
 * folders writable by others.
 */
#include "utils/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "platform/folder_trust.h"
#include "platform/text_encoding.h"
#include "tests/support/lib/scoped_env.h"
#include "tests/test_util.h"

namespace {

using platform::FromNativePath;

constexpr char kWorkFolder[] = "~KelToriTemp.92482B06FB471E17";

bool IsEmptyFolder(const std::string& path) {
  return std::filesystem::is_empty(path);
}

// An existing folder below `dir` whose path has exactly `length` characters.
std::string FolderOfLength(const test::TempDir& dir, size_t length) {
  // The padding is the length minus the folder's own length minus one for the slash; for a
  // 20-character folder and length 229 that is 208 characters, and 20 + 1 + 208 = 229.
  std::string path = dir.Path() + "/" + std::string(length - dir.Path().size() - 1, 'a');
  std::filesystem::create_directory(path);
  return path;
}

TEST(GetTempWorkDir, CreatesThePrivateFolderOnceAndReusesIt) {
  test::TempDir dir;
  // TMPDIR ends in a slash here, yet the expected result has no doubled slash.
  test::ScopedEnv tmpdir("TMPDIR", dir.Path() + "/");
  std::string expected = dir / kWorkFolder + "/";
  EXPECT_EQ(Utils::GetTempWorkDir(), FromNativePath(expected));
  struct stat info;
  ASSERT_EQ(stat(expected.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A file placed in the folder survives the second call, so reuse leaves the contents alone.
  test::WriteFile(expected + "Quorvane_un_asa.exe", "x");
  EXPECT_EQ(Utils::GetTempWorkDir(), FromNativePath(expected));
  EXPECT_EQ(test::ReadFile(expected + "Quorvane_un_asa.exe"), "x");
}

TEST(GetTempWorkDir, GivesNothingWithoutATemporaryFolder) {
  test::TempDir dir;
  test::ScopedEnv tmpdir("TMPDIR", dir / "missing");
  // A missing temporary folder gives an empty string, and nothing is created in its parent.
  EXPECT_EQ(Utils::GetTempWorkDir(), L"");
  EXPECT_TRUE(IsEmptyFolder(dir.Path()));
}

// A real folder of ours, mode 0700.
void ExpectPrivateFolder(const std::wstring& path) {
  struct stat info;
  // lstat rather than stat, so a link to a directory is not taken for a directory.
  ASSERT_EQ(lstat(platform::NativePath(path).c_str(), &info), 0) << platform::NativePath(path);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, geteuid());
  // 07777 includes the set-id and sticky bits, so the mode must be exactly 0700.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// Whoever holds the predictable name in a shared temporary folder cannot stop the
// installer: a fresh private folder takes its place, for the rest of the process.
TEST(GetTempWorkDir, TakesAFreshFolderWhenTheNameIsTaken) {
  struct Case {
    const char* what;
    void (*plant)(const std::string& path, const std::string& elsewhere);
  };
  const Case cases[] = {
      {"a link",
       [](const std::string& path, const std::string& elsewhere) {
         std::filesystem::create_directory_symlink(elsewhere, path);
       }},
      {"a file", [](const std::string& path, const std::string&) { test::WriteFile(path, "x"); }},
      {"another account's folder",
       [](const std::string& path, const std::string&) {
         std::filesystem::create_directory(path);
         chmod(path.c_str(), 0777);
         ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (geteuid() != 0 && std::string(c.what) == "another account's folder")
      continue;  // handing a folder to another user needs the superuser
    test::TempDir dir;
    chmod(dir.Path().c_str(), 01777);  // shared, as /tmp is
    std::string predictable = dir / kWorkFolder;
    std::filesystem::create_directory(dir / "elsewhere");
    // Each case puts something at the predictable name before the call, with a spare folder for
    // the link to point at.
    c.plant(predictable, dir / "elsewhere");
    test::ScopedEnv tmpdir("TMPDIR", dir.Path());

    std::wstring workDir = Utils::GetTempWorkDir();
    std::wstring prefix = FromNativePath(dir / "~KelToriTemp.");
    ASSERT_EQ(workDir.substr(0, prefix.size()), prefix);
    EXPECT_EQ(workDir.size(), prefix.size() + 7);  // six random characters and "/"
    ExpectPrivateFolder(workDir);
    // The spare folder stays empty, so nothing was created through the link.
    EXPECT_TRUE(IsEmptyFolder(dir / "elsewhere"));

    // The same folder for the rest of the process, even once the name is free again.
    EXPECT_EQ(Utils::GetTempWorkDir(), workDir);
    std::filesystem::remove(predictable);
    EXPECT_EQ(Utils::GetTempWorkDir(), workDir);
  }
}

// A file holds the name, so every caller must take the fresh-folder path, and all four threads
// must still get the same non-empty folder.
TEST(GetTempWorkDir, CallersOnSeveralThreadsShareOneFreshFolder) {
  test::TempDir dir;
  test::WriteFile(dir / kWorkFolder, "x");
  test::ScopedEnv tmpdir("TMPDIR", dir.Path());
  std::vector<std::wstring> seen(4);
  {
    std::vector<std::thread> callers;
    for (std::wstring& result : seen)
      callers.emplace_back([&result] { result = Utils::GetTempWorkDir(); });
    for (std::thread& caller : callers)
      caller.join();
  }
  EXPECT_NE(seen[0], L"");
  for (const std::wstring& result : seen)
    EXPECT_EQ(result, seen[0]);
}

// A temporary folder that others could change is passed over for /tmp; a sticky one is fine.
TEST(GetTempWorkDir, LeavesATemporaryFolderOthersCanChange) {
  test::TempDir dir;
  std::string open = dir / "open";
  std::filesystem::create_directory(open);
  // 0777 without the sticky bit lets any user delete or rename entries, so the call turns to /tmp
  // and creates nothing here.
  chmod(open.c_str(), 0777);
  {
    test::ScopedEnv tmpdir("TMPDIR", open);
    std::wstring workDir = Utils::GetTempWorkDir();
    // 18 is the length of '/tmp/' plus the fixed prefix before the random part.
    EXPECT_EQ(workDir.substr(0, 18), L"/tmp/~KelToriTemp.") << platform::NativePath(workDir);
    EXPECT_FALSE(std::filesystem::exists(open + "/" + kWorkFolder));
  }
  // With the sticky bit added the same folder is accepted and the predictable name is used.
  chmod(open.c_str(), 01777);
  test::ScopedEnv tmpdir("TMPDIR", open);
  EXPECT_EQ(Utils::GetTempWorkDir(), FromNativePath(open + "/" + kWorkFolder + "/"));
}

TEST(GetTempWorkDir, KeepsWithinTheCallersPathLimit) {
  test::TempDir dir;
  // The work folder adds "/" + 29 characters + "/" to the temporary folder.
  std::string fits = FolderOfLength(dir, 260 - 31);
  {
    // 260 - 31 = 229, so the work folder path comes to exactly 260 characters, the largest
    // accepted.
    test::ScopedEnv tmpdir("TMPDIR", fits);
    EXPECT_EQ(Utils::GetTempWorkDir().size(), 260u);
  }
  // Dropping the last character and adding two makes the folder 230 characters, so the work path
  // would be 261 and the call must give an empty string and create nothing.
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
  // An existing folder counts as success, with or without a trailing slash.
  EXPECT_TRUE(Utils::CreateDirectoryTree(FromNativePath(dir / "a/b/c")));  // already there

  // Backslashes work as separators too.
  EXPECT_TRUE(Utils::CreateDirectoryTree(FromNativePath(dir.Path()) + L"\\x\\y"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "x/y"));

  test::WriteFile(dir / "file", "x");
  // A file at any level of the path, or an empty path, gives false.
  EXPECT_FALSE(Utils::CreateDirectoryTree(FromNativePath(dir / "file")));
  EXPECT_FALSE(Utils::CreateDirectoryTree(FromNativePath(dir / "file/sub")));
  EXPECT_FALSE(Utils::CreateDirectoryTree(L""));
}

// Whatever the umask, new folders leave others out of them: the installer trusts them later.
TEST(CreateDirectoryTree, NewFoldersAreNeverWritableByOthers) {
  struct Case {
    mode_t umask;
    mode_t mode;
  };
  // The expected mode is 0777 without the umask bits and without write for group and others: umask
  // 002 would give 0775 but gives 0755, while umask 077 still gives 0700.
  const Case cases[] = {{0, 0755}, {002, 0755}, {022, 0755}, {077, 0700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    test::TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    mode_t old = umask(c.umask);
    bool created = Utils::CreateDirectoryTree(FromNativePath(dir / "a/b"));
    // The old umask is put back before any assertion can leave the loop early.
    umask(old);
    ASSERT_TRUE(created);
    for (const char* folder : {"a", "a/b"}) {
      struct stat info;
      ASSERT_EQ(stat((dir / folder).c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.mode) << folder;
    }
    EXPECT_TRUE(platform::IsFolderSafeFromOtherUsers(FromNativePath(dir / "a/b")));
  }
}

TEST(CreateDirectoryTree, RefusesPathsLongerThan260Characters) {
  test::TempDir dir;
  std::string base = dir / "long/";
  // base plus the padding makes exactly 260 and 261 characters.
  std::string path260 = base + std::string(260 - base.size(), 'n');
  std::string path261 = base + std::string(261 - base.size(), 'n');
  ASSERT_EQ(path261.size(), 261u);
  EXPECT_FALSE(Utils::CreateDirectoryTree(FromNativePath(path261)));
  // The refused path creates no level at all, not even 'long'.
  EXPECT_TRUE(IsEmptyFolder(dir.Path()));
  EXPECT_TRUE(Utils::CreateDirectoryTree(FromNativePath(path260)));
  EXPECT_TRUE(std::filesystem::is_directory(path260));
}

}  // namespace
