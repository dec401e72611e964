/*
 * Checks how the platform folder lookups build their paths from environment variables. Each
 * variable is set or cleared by test::ScopedEnv for one scope. When HOME is unset, the home folder
 * falls back to the account database.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/text_encoding.h"
#include "tests/support/lib/scoped_env.h"

namespace {

TEST(SpecialFolders, FollowTheEnvironment) {
  test::ScopedEnv home("HOME", "/home/alice");
  test::ScopedEnv appData("APPDATA", std::nullopt);
  test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(platform::AppDataFolder(), L"/home/alice/.config");
  EXPECT_EQ(platform::LocalAppDataFolder(), L"/home/alice/.local/share");
  EXPECT_EQ(platform::SharedDocumentsFolder(), L"/var/tmp");
  // The program files folder depends on the effective user: the superuser gets /opt, and anyone
  // else gets the local data folder.
  EXPECT_EQ(platform::ProgramFilesFolder(), geteuid() == 0 ? L"/opt" : L"/home/alice/.local/share");
  {
    test::ScopedEnv configSet("XDG_CONFIG_HOME", "/cfg");
    test::ScopedEnv dataSet("XDG_DATA_HOME", "/data");
    EXPECT_EQ(platform::AppDataFolder(), L"/cfg");
    EXPECT_EQ(platform::ConfigHomeFolder(), L"/cfg");
    EXPECT_EQ(platform::LocalAppDataFolder(), L"/data");
    // APPDATA is set after the XDG variables and still wins, so it is consulted before
    // XDG_CONFIG_HOME.
    test::ScopedEnv appDataSet("APPDATA", "/roaming");
    EXPECT_EQ(platform::AppDataFolder(), L"/roaming");
  }
  {
    // Relative XDG folders are not to be trusted; empty values count as unset.
    test::ScopedEnv relative("XDG_CONFIG_HOME", "cfg");
    test::ScopedEnv empty("APPDATA", "");
    EXPECT_EQ(platform::AppDataFolder(), L"/home/alice/.config");
  }
}

TEST(SpecialFolders, HomeFallsBackToTheAccountEntry) {
  test::ScopedEnv home("HOME", std::nullopt);
  test::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  // getpwuid reads the effective user's account entry, which gives the home folder that the
  // lookups must match.
  struct passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  std::wstring accountHome = platform::FromNativePath(entry->pw_dir);
  EXPECT_EQ(platform::HomeFolder(), accountHome);
  EXPECT_EQ(platform::ConfigHomeFolder(), accountHome + L"/.config");
}

}  // namespace
