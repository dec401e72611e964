/*
 * Table tests for the pure install-folder rules: folder comparison, choice of the default folder,
 * validation of a typed folder, and where the analytics data folder goes depending on the
 * environment. Each table row is checked on its own, and the failure message names it.
 */
#include "session/install_dir_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text_encoding.h"
#include "tests/support/lib/scoped_env.h"
#include "tests/test_util.h"

namespace {

TEST(InstallDirRules, SameFolderComparesTheNamedFolders) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool same;
  };
  // Separators are normalized, with backslashes and doubled or trailing ones ignored, and "." is
  // skipped; case, "..", relativity and emptiness are not forgiven.
  const Case cases[] = {
      {L"/opt/Quorvane", L"/opt/Quorvane", true},
      {L"/opt/Quorvane", L"/opt/Quorvane/", true},     // trailing separator
      {L"/opt/Quorvane//", L"/opt//Quorvane", true},   // doubled separators
      {L"/opt/Quorvane", L"\\opt\\Quorvane\\", true},  // typed with backslashes
      {L"/opt/./Quorvane", L"/opt/Quorvane", true},    // "." names the same folder
      {L"/", L"\\", true},                             // the root
      {L"/opt/quorvane", L"/opt/Quorvane", false},     // case counts
      {L"/opt/Quorvane", L"opt/Quorvane", false},      // relative is not absolute
      {L"/opt/Quorvane/..", L"/opt", false},           // ".." is not resolved
      {L"/opt", L"/opt/Quorvane", false},              // a parent is another folder
      {L"/opt/Quorvane2", L"/opt/Quorvane", false},    // a longer name
      {L"", L"", false},                               // no folder at all
      {L"", L"/", false},
  };
  for (const Case& c : cases) {
    // Each pair is also checked in reverse, so the comparison must be symmetric.
    EXPECT_EQ(IsSameFolder(c.a, c.b), c.same) << c.a << L" vs " << c.b;
    EXPECT_EQ(IsSameFolder(c.b, c.a), c.same) << c.b << L" vs " << c.a;
  }
}

TEST(InstallDirRules, DefaultFolderFollowsTheRecordAndThePrivileges) {
  struct Case {
    const char* what;
    DefaultDirFacts facts;
    std::wstring expected;
  };
  // A recorded folder wins only with the second field set (row one against row two). Without a
  // record, the roaming base is used only when both the third and fourth flags are set and it is
  // not empty; otherwise the program-files base is used, and an empty one yields "".
  const Case cases[] = {
      {"an earlier installation with its uninstaller is updated in place",
       {L"/srv/Old", true, true, true, L"/home/u/.config", L"/opt"},
       L"/srv/Old"},
      {"an earlier installation without its uninstaller is not",
       {L"/srv/Old", false, false, false, L"/home/u/.config", L"/home/u/.local/share"},
       L"/home/u/.local/share/Quorvane"},
      {"an elevated administrator gets the roaming folder",
       {L"", false, true, true, L"/home/u/.config", L"/opt"},
       L"/home/u/.config/velidra/Quorvane"},
      {"an administrator not elevated gets program files",
       {L"", false, true, false, L"/home/u/.config", L"/home/u/.local/share"},
       L"/home/u/.local/share/Quorvane"},
      {"an elevated process of a standard console user gets program files",
       {L"", false, false, true, L"/home/u/.config", L"/opt"},
       L"/opt/Quorvane"},
      {"no roaming folder: program files",
       {L"", false, true, true, L"", L"/opt"},
       L"/opt/Quorvane"},
      {"a base with a trailing separator gets no doubled one",
       {L"", false, true, true, L"/home/u/.config/", L"/opt/"},
       L"/home/u/.config/velidra/Quorvane"},
      {"nothing known: no folder rather than a relative one",
       {L"", false, false, false, L"/home/u/.config", L""},
       L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseDefaultInstallDir(c.facts), c.expected) << c.what;
}

TEST(InstallDirRules, CustomFolderGetsItsOwnProductFolderUnlessItIsTheDefault) {
  const std::wstring defaultDir = L"/home/u/.local/share/Quorvane";
  const std::wstring longest(250, L'a');  // "/" + 250 + "/Quorvane" is exactly 260
  struct Case {
    std::wstring typed;
    std::wstring expected;
  };
  // A typed folder equal to the default, in any separator form, is returned as the default. Any
  // other absolute folder gets the product folder appended, and relative, drive-letter or empty
  // input gives "".
  const Case cases[] = {
      {defaultDir, defaultDir},         // the proposal is used unchanged
      {defaultDir + L"/", defaultDir},  // also with a trailing separator
      {L"\\home\\u\\.local\\share\\Quorvane", defaultDir},
      {L"/data/Apps", L"/data/Apps/Quorvane"},
      {L"/data/Apps/", L"/data/Apps/Quorvane"},
      {L"\\data\\Apps", L"/data/Apps/Quorvane"},  // backslashes become slashes
      {L"/data\\Apps\\", L"/data/Apps/Quorvane"},
      {L"/home/u/.local/share", L"/home/u/.local/share/Quorvane"},
      {L"Apps", L""},  // relative: refused
      {L"D:/Apps", L""},
      {L"", L""},  // nothing typed: refused
      {L"/" + longest, L"/" + longest + L"/Quorvane"},
      {L"/" + longest + L"a", L""},  // 261 characters: refused
  };
  for (const Case& c : cases)
    EXPECT_EQ(CustomInstallDir(c.typed, defaultDir), c.expected) << c.typed;
}

TEST(InstallDirRules, AnalyticsDataFolderLiesBelowTheRoamingFolder) {
  test::TempDir dir;
  test::ScopedEnv home("HOME", dir / "home");
  // XDG_CONFIG_HOME is cleared for the whole test so the HOME fallback below can be seen.
  test::ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
  {
    test::ScopedEnv appData("APPDATA", dir / "roaming");
    // APPDATA, when set, takes precedence over the other variables.
    EXPECT_EQ(GetAnalyticsDataDir(),
              platform::FromNativePath(dir / "roaming/KelToriData/Quorvane"));
  }
  {
    test::ScopedEnv appData("APPDATA", std::nullopt);
    // Without APPDATA or XDG_CONFIG_HOME, the folder falls back to HOME/.config.
    EXPECT_EQ(GetAnalyticsDataDir(),
              platform::FromNativePath(dir / "home/.config/KelToriData/Quorvane"));
    // Set after the HOME check in the same scope, which shows that XDG_CONFIG_HOME takes
    // precedence over HOME.
    test::ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
    EXPECT_EQ(GetAnalyticsDataDir(), platform::FromNativePath(dir / "config/KelToriData/Quorvane"));
  }
}

}  // namespace
