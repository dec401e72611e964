/*
 * Checks where the per-user runtime folder is placed and how a named lock kept there behaves.
 * UserRuntimeFolder takes XDG_RUNTIME_DIR only when it is a real directory of the effective user
 * that no one else can enter; otherwise it ends up with a private folder of its own.
 * NamedMutex::Create puts a lock file named after the lock in that folder, and it gives a null or
 * false result while another holder exists. Tests that need other accounts run only as the
 * superuser and switch identity with test::AnswerAs, expecting 1 back when the lambda's checks
 * hold.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/temp_folder.h"
#include "platform/text_encoding.h"
#include "tests/support/lib/other_user.h"
#include "tests/support/lib/scoped_env.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;
using platform::FromNativePath;
using platform::NamedMutex;
using platform::NativePath;
using platform::UserRuntimeFolder;

constexpr char kLockName[] = "B9B636BE15B2EE73_test";

// A real folder of the effective user that nobody else can enter.
bool IsOwnPrivateFolder(const std::wstring& folder) {
  struct stat info;
  // lstat, unlike stat, makes a symlink to a good folder fail S_ISDIR; the 077 mask demands no
  // group or other permission bits.
  return lstat(NativePath(folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

void Own(const std::string& path, uid_t owner, mode_t mode) {
  // lchown changes the owner of a link itself, not its target; chmod is skipped for links because
  // it would follow them.
  ASSERT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
  if (!fs::is_symlink(path)) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }
}

TEST(UserRuntimeFolder, UsesXdgRuntimeDirOnlyWhenItIsOursAlone) {
  test::TempDir dir;
  std::string own = dir / "own";
  fs::create_directory(own);
  chmod(own.c_str(), 0700);
  {
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", own);
    EXPECT_EQ(UserRuntimeFolder(), FromNativePath(own));
  }

  fs::create_directory(dir / "open");
  chmod((dir / "open").c_str(), 0777);
  fs::create_directory_symlink(own, dir / "link");
  test::WriteFile(dir / "file", "x");
  // Each refused value is a missing path, a world-writable folder, a link to the good folder, a
  // plain file or a relative path, and each must yield some other folder that is still private and
  // ours.
  std::vector<std::string> refused = {dir / "missing", dir / "open", dir / "link", dir / "file",
                                      "relative"};
  if (geteuid() == 0) {
    fs::create_directory(dir / "theirs");
    Own(dir / "theirs", test::kNobody, 0700);
    refused.push_back(dir / "theirs");
  }
  for (const std::string& value : refused) {
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", value);
    std::wstring folder = UserRuntimeFolder();
    EXPECT_NE(folder, FromNativePath(value));
    EXPECT_TRUE(IsOwnPrivateFolder(folder)) << NativePath(folder);
  }
  // Refusing a value must neither create the missing folder nor put anything inside the open one.
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_TRUE(fs::is_empty(dir / "open"));
}

// After su, with someone else's folder in /tmp: the user's installers still share one lock,
// in a folder of the user's cache that nobody else can create first.
TEST(UserRuntimeFolder, FallsBackToTheCacheWhenTmpHoldsAStrangersFolder) {
  if (geteuid() != 0)
    GTEST_SKIP() << "folders of other accounts need the superuser";
  uid_t user = test::UnusedUserId();
  test::StrangersTmpFolder taken(user);
  test::TempDir dir;
  // Mode 0755 lets the switched-to user pass through the temporary folder to reach the home inside
  // it.
  chmod(dir.Path().c_str(), 0755);
  std::string home = dir / "home";
  fs::create_directory(home);
  Own(home, user, 0700);
  test::ScopedEnv homeEnv("HOME", home);
  test::ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  // The runtime folder is root's and the stranger holds the /tmp route, so the user should land in
  // the cache under HOME.
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path());  // root's, as after su

  std::wstring expected = FromNativePath(home + "/.cache/quorvane-" + std::to_string(user));
  EXPECT_EQ(test::AnswerAs(user,
                           [&] {
                             // The second call checks that later calls return the same folder once
                             // the first call has created it.
                             return UserRuntimeFolder() == expected &&
                                    IsOwnPrivateFolder(expected) && UserRuntimeFolder() == expected;
                           }),
            1);
  // Two installers of the user exclude each other there.
  EXPECT_EQ(test::AnswerAs(user,
                           [] {
                             auto first = NamedMutex::Create(FromNativePath(kLockName));
                             // While first is alive, a second Create in the same process fails, so
                             // the lock excludes even its own process.
                             return first && !NamedMutex::Create(FromNativePath(kLockName));
                           }),
            1);

  // A home folder that others can change (a $HOME left over from su) is not written to:
  // a fresh private folder in /tmp is the last resort, the same for the whole process.
  fs::remove_all(home + "/.cache");
  // Owned by nobody with mode 0777, the home is writable by others, so no cache folder may be made
  // under it.
  Own(home, test::kNobody, 0777);
  std::wstring prefix = L"/tmp/quorvane-" + std::to_wstring(user) + L".";
  EXPECT_EQ(test::AnswerAs(user,
                           [&] {
                             std::wstring folder = UserRuntimeFolder();
                             return folder.starts_with(prefix) && IsOwnPrivateFolder(folder) &&
                                    UserRuntimeFolder() == folder;
                           }),
            1);
  EXPECT_FALSE(fs::exists(home + "/.cache"));
}

// A lock file left by another account, or anything else at the lock's name in our own
// runtime folder, is replaced; a lock held by a running installer still keeps others out.
TEST(NamedMutex, ReplacesWhatIsNotOurLockFile) {
  struct Case {
    const char* what;
    // plant puts something at the lock path before Create; outside is a file in a separate folder
    // that a followed link would reach.
    void (*plant)(const std::string& path, const std::string& outside);
    bool needsRoot;
  };
  const Case cases[] = {
      {"another account's file",
       [](const std::string& path, const std::string&) {
         test::WriteFile(path, "");
         Own(path, test::kNobody, 0600);
       },
       true},
      {"a link",
       [](const std::string& path, const std::string& outside) {
         fs::create_symlink(outside, path);
       },
       false},
      {"a dangling link",
       [](const std::string& path, const std::string& outside) {
         fs::create_symlink(outside + ".missing", path);
       },
       false},
      {"a pipe",
       [](const std::string& path, const std::string&) {
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && geteuid() != 0)
      continue;
    test::TempDir runtime;
    test::TempDir elsewhere;
    test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path());
    std::string lockPath = runtime / (std::string(kLockName) + ".lock");
    std::string outside = elsewhere / "file";
    test::WriteFile(outside, "kept");
    c.plant(lockPath, outside);

    auto held = NamedMutex::Create(FromNativePath(kLockName));
    ASSERT_TRUE(held);
    struct stat info;
    // The lock path must end up as a regular file of the effective user, while the link target
    // keeps its content and the dangling target is never created.
    ASSERT_EQ(lstat(lockPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(test::ReadFile(outside), "kept");
    EXPECT_FALSE(fs::exists(outside + ".missing"));

    // A second Create fails while held is alive; after reset releases it, Create succeeds again.
    EXPECT_FALSE(NamedMutex::Create(FromNativePath(kLockName)));
    held.reset();
    EXPECT_TRUE(NamedMutex::Create(FromNativePath(kLockName)));
  }
}

TEST(NamedMutex, RootsLeftoverLockDoesNotKeepTheUserOut) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a file of root the user cannot open needs the superuser";
  test::TempDir runtime;
  std::string lockPath = runtime / (std::string(kLockName) + ".lock");
  test::WriteFile(lockPath, "");
  chmod(lockPath.c_str(), 0600);
  // The folder belongs to nobody but root's 0600 lock file stays inside, and nobody cannot open
  // that file, yet Create run as nobody must still succeed.
  Own(runtime.Path(), test::kNobody, 0700);
  test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path());
  EXPECT_EQ(test::AnswerAs(test::kNobody,
                           [] { return NamedMutex::Create(FromNativePath(kLockName)) != nullptr; }),
            1);
}

}  // namespace
