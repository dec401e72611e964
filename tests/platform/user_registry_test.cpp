/*
 * Tests the per-user registry kept as an INI file under XDG_CONFIG_HOME. Each test points that
 * variable at a fresh temporary directory. It then writes, reads and deletes values through the
 * platform functions and checks both the results and the raw file text. Values are stored in
 * double quotes so that padding, quotes and separator characters survive. Names match without
 * regard to case. A newline in a value makes the write fail, and a write of several values stores
 * all of them or none.
 */
#include "platform/user_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "tests/support/lib/scoped_env.h"
#include "tests/test_util.h"

namespace {

// Every test writes under this key; one lookup spells it in lower case to show that key names
// match without regard to case.
constexpr wchar_t kKey[] = L"Software\\KelToriSoft\\Quorvane";

TEST(UserRegistry, RoundTripsValuesInTheConfigurationHome) {
  test::TempDir dir;
  test::ScopedEnv configHome("XDG_CONFIG_HOME", dir / "config");  // created on first write
  // The registry file sits in a subdirectory of the configuration home, and UserRegistryFile must
  // report that same path in the platform's own path form.
  std::string file = dir / "config/KelToriSoft/registry.ini";
  EXPECT_EQ(platform::UserRegistryFile(), platform::FromNativePath(file));
  // No file exists yet, so the read yields nullopt rather than an empty string, which is itself a
  // value that can be stored.
  EXPECT_EQ(platform::ReadUserRegistryValue(kKey, L"InstallPath"), std::nullopt);

  // Values that the INI reader would otherwise trim or unquote come back unchanged.
  const std::wstring values[] = {L"/opt/Quorvane", L" padded ", L"\"quoted\"",
                                 L"'x'",           L"",         L"\u5b89\u88c5 = ; [x]"};
  // Each value overwrites the one before under the same name, so each read checks only the latest
  // write.
  for (const auto& value : values) {
    ASSERT_TRUE(platform::WriteUserRegistryValue(kKey, L"InstallPath", value)) << value;
    EXPECT_EQ(platform::ReadUserRegistryValue(kKey, L"InstallPath"), value);
  }
  ASSERT_TRUE(platform::WriteUserRegistryValue(kKey, L"UnInstallEp", L"/opt/Quorvane/uninst.ep"));
  EXPECT_EQ(platform::ReadUserRegistryValue(L"software\\keltorisoft\\quorvane", L"uninstallep"),
            L"/opt/Quorvane/uninst.ep");  // names without regard to case, as in the registry
  // A value with a newline cannot sit on one INI line, so the write is refused.
  EXPECT_FALSE(platform::WriteUserRegistryValue(kKey, L"InstallPath", L"two\nlines"));

  struct stat info;
  ASSERT_EQ(stat((dir / "config/KelToriSoft").c_str(), &info), 0);
  // The application directory is made readable only by the user; the 0777 mask drops the file-type
  // bits of st_mode.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ASSERT_TRUE(platform::DeleteUserRegistryValue(kKey, L"InstallPath"));
  EXPECT_EQ(platform::ReadUserRegistryValue(kKey, L"InstallPath"), std::nullopt);
  EXPECT_EQ(platform::ReadUserRegistryValue(kKey, L"UnInstallEp"), L"/opt/Quorvane/uninst.ep");
  // A second key keeps the file from becoming empty, so the exact text checked below shows that
  // the deleted section is gone entirely.
  ASSERT_TRUE(platform::WriteUserRegistryValue(L"Software\\Other", L"v", L"1"));
  ASSERT_TRUE(platform::DeleteUserRegistryKey(kKey));
  EXPECT_EQ(platform::ReadUserRegistryValue(kKey, L"UnInstallEp"), std::nullopt);
  EXPECT_EQ(test::ReadFile(file), "[Software\\Other]\nv=\"1\"\n");
}

TEST(UserRegistry, DeletingWithoutAFileCreatesNothing) {
  test::TempDir dir;
  test::ScopedEnv configHome("XDG_CONFIG_HOME", dir.Path());
  // Deleting from a file that does not exist still counts as success, and so does a write that
  // holds only deletions (nullopt).
  EXPECT_TRUE(platform::DeleteUserRegistryValue(kKey, L"InstallPath"));
  EXPECT_TRUE(platform::DeleteUserRegistryKey(kKey));
  EXPECT_TRUE(platform::WriteUserRegistryValues(kKey, {{L"InstallPath", std::nullopt}}));
  EXPECT_FALSE(platform::PathExists(platform::FromNativePath(dir / "KelToriSoft")));
}

// Several values of one record are stored together or not at all.
TEST(UserRegistry, ValuesWrittenTogetherAreStoredAllOrNone) {
  test::TempDir dir;
  test::ScopedEnv configHome("XDG_CONFIG_HOME", dir / "config");
  std::string file = dir / "config/KelToriSoft/registry.ini";
  // The spaces around InstallPath are kept inside the quotes in the file.
  ASSERT_TRUE(platform::WriteUserRegistryValues(
      kKey, {{L"InstallPath", L" /opt/Quorvane "}, {L"UnInstallEp", L"/opt/Quorvane/u.ep"}}));
  EXPECT_EQ(test::ReadFile(file),
            "[Software\\KelToriSoft\\Quorvane]\nInstallPath=\" /opt/Quorvane \"\n"
            "UnInstallEp=\"/opt/Quorvane/u.ep\"\n");

  // One value that cannot be stored keeps the other from being stored.
  EXPECT_FALSE(platform::WriteUserRegistryValues(
      kKey, {{L"InstallPath", L"/srv/Quorvane"}, {L"UnInstallEp", L"two\nlines"}}));
  // The refused batch left the earlier InstallPath unchanged, so no part of it was stored.
  EXPECT_EQ(platform::ReadUserRegistryValue(kKey, L"InstallPath"), L" /opt/Quorvane ");

  // The lower-case name updates the existing entry, which keeps its stored spelling, and nullopt
  // removes UnInstallEp in the same write.
  ASSERT_TRUE(platform::WriteUserRegistryValues(
      kKey, {{L"installpath", L"/srv/Quorvane"}, {L"UnInstallEp", std::nullopt}}));
  EXPECT_EQ(test::ReadFile(file),
            "[Software\\KelToriSoft\\Quorvane]\nInstallPath=\"/srv/Quorvane\"\n");
}

}  // namespace
