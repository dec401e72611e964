#include "platform/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/text_encoding.h"
#include "tests/support/lib/other_user.h"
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

// A real folder of the effective user that nobody else can enter.
bool IsOwnPrivateFolder(const std::wstring& folder) {
  struct stat info;
  return lstat(platform::NativePath(folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

TEST(TempFolder, FollowsTheEnvironment) {
  test::TempDir runtime;
  chmod(runtime.Path().c_str(), 0700);
  test::ScopedEnv tmpdir("TMPDIR", "/var/tmp/x/");
  test::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path() + "/");
  EXPECT_EQ(platform::UserTempFolder(), L"/var/tmp/x");
  {
    test::ScopedEnv empty("TMPDIR", "");
    EXPECT_EQ(platform::UserTempFolder(), FromNativePath(runtime.Path()));
    test::ScopedEnv none("TMPDIR", std::nullopt);
    EXPECT_EQ(platform::UserTempFolder(), FromNativePath(runtime.Path()));
  }
}

// Without TMPDIR, a runtime folder that is gone or is not the user's own (as after su or
// sudo -i) is passed over for a private folder of the user's: as root and as another user.
TEST(TempFolder, WithoutTmpdirTakesOnlyThePrivateRuntimeFolderOfTheUser) {
  const bool root = geteuid() == 0;
  const uid_t user = root ? test::UnusedUserId() : geteuid();
  test::TempDir dir;
  chmod(dir.Path().c_str(), 0755);
  // Another account's runtime folder: for root a user's, for the user root's.
  const std::string theirs = dir / "theirs";
  std::filesystem::create_directory(theirs);
  chmod(theirs.c_str(), 0700);
  if (root) {
    ASSERT_EQ(chown(theirs.c_str(), test::kNobody, test::kNobody), 0);
  }
  const std::string open = dir / "open";  // the user's own, but others may look in
  std::filesystem::create_directory(open);
  chmod(open.c_str(), 0755);
  ASSERT_EQ(chown(open.c_str(), user, user), 0);
  const struct {
    const char* what;
    std::optional<std::string> runtime;
    bool needsRoot;
  } cases[] = {{"unset", std::nullopt, false},
               {"empty", "", false},
               {"missing", dir / "missing", false},
               {"another account's", theirs, true},
               {"open to others", open, false}};

  test::ScopedEnv tmpdir("TMPDIR", std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root)
      continue;  // handing a folder to another account needs the superuser
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    const std::wstring given = c.runtime ? FromNativePath(*c.runtime) : L"";
    const auto privateFolderOfOurOwn = [&] {
      const std::wstring folder = platform::UserTempFolder();
      return folder != given && IsOwnPrivateFolder(folder) && platform::UserTempFolder() == folder;
    };
    EXPECT_TRUE(privateFolderOfOurOwn()) << platform::NativePath(platform::UserTempFolder());
    if (root) {
      EXPECT_EQ(test::AnswerAs(user, privateFolderOfOurOwn), 1) << "as an ordinary user";
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_TRUE(std::filesystem::is_empty(theirs));
  std::error_code ignored;
  if (root)
    std::filesystem::remove_all("/tmp/quorvane-" + std::to_string(user), ignored);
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
