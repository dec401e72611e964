/*
 * Tests the install records against a private copy of every folder they use. The fixture points
 * HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and APPDATA into a temporary folder, so the user registry
 * file and the analytics folder land there. Each test writes records through the registry helpers,
 * through raw registry text or through InstallRecords itself, then reads them with a fresh object
 * from Read, so what is checked is what reached the disk. The cases cover path validation,
 * uninstaller file kinds, the set.ini rules, WriteInstallInfo's rewrite behaviour, error logging
 * and forgetting a removed installation.
 */
#include "session/install_records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "platform/ini_file.h"
#include "platform/known_folders.h"
#include "platform/module_path.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "platform/user_registry.h"
#include "tests/support/lib/other_user.h"
#include "tests/support/lib/replace_counter.h"
#include "tests/support/lib/scoped_env.h"
#include "tests/support/lib/stderr_capture.h"
#include "tests/test_util.h"
#include "utils/process_helpers.h"

namespace {

namespace fs = std::filesystem;

// Every folder the records touch, inside a private temporary folder.
class InstallRecordsTest : public testing::Test {
 protected:
  // Gives the wide form of a path below the temporary folder, the form the records take and
  // return.
  std::wstring Path(const std::string& relative) const {
    return platform::FromNativePath(dir_ / relative);
  }
  // Creates a folder (with its parents) and returns its path.
  std::wstring Folder(const std::string& relative) const {
    fs::create_directories(dir_ / relative);
    return Path(relative);
  }
  // Creates a small file (with its folder) and returns its path.
  std::wstring File(const std::string& relative, const std::string& content = "x") const {
    fs::create_directories(fs::path(dir_ / relative).parent_path());
    test::WriteFile(dir_ / relative, content);
    return Path(relative);
  }
  std::string RegistryText() const {
    // The registry lives under XDG_CONFIG_HOME, which config_ points into the temporary folder.
    return test::ReadFile(dir_ / "config/KelToriSoft/registry.ini");
  }
  void SetRegistryText(const std::string& text) const {
    File("config/KelToriSoft/registry.ini", text);
  }
  void Record(const std::wstring& name, const std::wstring& value) const {
    // ASSERT in a helper ends only the helper, so the calling test goes on after a failed write.
    ASSERT_TRUE(platform::WriteUserRegistryValue(kInstallRecordKey, name, value));
  }
  static InstallRecords Read() {
    // A new object per read, so no state cached by an earlier object can hide what is on disk.
    InstallRecords records;
    records.ReadInstallRecord();
    return records;
  }

  // Declared before the ScopedEnv members, which use it: it is built first and removed last, after
  // the environment is restored.
  test::TempDir dir_;
  test::ScopedEnv home_{"HOME", dir_ / "home"};
  test::ScopedEnv config_{"XDG_CONFIG_HOME", dir_ / "config"};
  test::ScopedEnv data_{"XDG_DATA_HOME", dir_ / "data"};
  test::ScopedEnv appData_{"APPDATA", dir_ / "roaming"};
};

TEST_F(InstallRecordsTest, RecordWrittenIsReadBackByAFreshObject) {
  EXPECT_EQ(Read().ExistingInstallDir(), L"");  // no record yet
  EXPECT_FALSE(Read().HasExistingInstall());

  std::wstring installDir = Folder("my apps/Quorvane");
  std::wstring uninstaller = File("my apps/Quorvane/uninst.ep");
  // With no uninstaller given, the record falls back to uninst.ep in the installation folder, as
  // checked below.
  ASSERT_TRUE(InstallRecords().WriteInstallRecord(installDir, L""));

  InstallRecords records = Read();
  EXPECT_EQ(records.ExistingInstallDir(), installDir);
  EXPECT_EQ(records.ExistingUninstaller(), uninstaller);
  EXPECT_TRUE(records.HasExistingInstall());
  // The default proposal becomes the recorded folder because its uninstaller file exists.
  EXPECT_EQ(records.GetDefaultInstallDir(), installDir);  // updated in place
  EXPECT_EQ(records.OldUninstallerFor(installDir), uninstaller);

  // A reported uninstaller elsewhere is recorded as reported.
  std::wstring reported = File("elsewhere/remove me.bin");
  ASSERT_TRUE(InstallRecords().WriteInstallRecord(installDir, reported));
  EXPECT_EQ(Read().ExistingUninstaller(), reported);
}

TEST_F(InstallRecordsTest, RecordOfANewInstallationDropsAnUninstallerOfAnEarlierOne) {
  std::wstring first = Folder("first");
  std::wstring firstUninstaller = File("first/uninst.ep");
  ASSERT_TRUE(InstallRecords().WriteInstallRecord(first, L""));

  // The next installation brings no uninstaller entry of its own.
  std::wstring second = Folder("second");
  // Writing a record without an uninstaller removes the old UnInstallEp value, while
  // ExistingUninstaller still reports the fallback even though that file does not exist.
  ASSERT_TRUE(InstallRecords().WriteInstallRecord(second, L""));
  InstallRecords records = Read();
  EXPECT_EQ(records.ExistingInstallDir(), second);
  EXPECT_EQ(records.ExistingUninstaller(), platform::JoinPath(second, L"uninst.ep"));
  // Empty, because the fallback uninstaller of the second folder is missing.
  EXPECT_EQ(records.OldUninstallerFor(Path("third")), L"");  // nothing there to run
  EXPECT_EQ(RegistryText().find("UnInstallEp"), std::string::npos);

  // A refused write leaves the earlier record as it was.
  EXPECT_FALSE(InstallRecords().WriteInstallRecord(L"", L""));  // an empty folder is refused
  EXPECT_EQ(Read().ExistingInstallDir(), second);
}

TEST_F(InstallRecordsTest, ValuesReadTheSameWithOrWithoutTerminatingNulls) {
  std::wstring installDir = Folder("app");
  std::string native = platform::NativePath(installDir);
  // The writer stores no terminating null; another writer may have stored one or two.
  std::string text = "[Software\\KelToriSoft\\Quorvane]\nInstallPath=\"" + native + "\"\n" +
                     "UnInstallEp=\"" + native + "/u.ep" + std::string(2, '\0') + "\"\n";
  SetRegistryText(text);
  InstallRecords records = Read();
  EXPECT_EQ(records.ExistingInstallDir(), installDir);  // the last character is not lost
  EXPECT_EQ(records.ExistingUninstaller(), installDir + L"/u.ep");

  // One trailing NUL on the folder and no UnInstallEp value, so the reader must fall back to
  // uninst.ep in the folder.
  SetRegistryText("[Software\\KelToriSoft\\Quorvane]\nInstallPath=\"" + native +
                  std::string(1, '\0') + "\"\n");
  EXPECT_EQ(Read().ExistingInstallDir(), installDir);
  EXPECT_EQ(Read().ExistingUninstaller(), installDir + L"/uninst.ep");
}

TEST_F(InstallRecordsTest, RecordedPathsThatCouldChangeWhatRunsCountAsMissing) {
  std::wstring installDir = Folder("app");
  std::wstring fallback = platform::JoinPath(installDir, L"uninst.ep");
  struct Case {
    std::wstring installPath;
    std::wstring uninstaller;
    std::wstring expectedDir;
    std::wstring expectedUninstaller;
  };
  // A rejected folder also discards a valid uninstaller (second row), while a rejected uninstaller
  // only falls back to uninst.ep in the accepted folder.
  const Case cases[] = {
      {installDir, installDir + L"/u.ep", installDir, installDir + L"/u.ep"},
      {L"Quorvane", L"/opt/u.ep", L"", L""},      // relative folder
      {L"C:\\Quorvane", L"", L"", L""},           // not a path here
      {installDir + L"\" -x \"", L"", L"", L""},  // a quote would split a command line
      {installDir + L"\tx", L"", L"", L""},       // a control character
      {installDir, L"/opt/u.ep\" /evil \"", installDir, fallback},
      {installDir, L"u.ep", installDir, fallback},  // relative uninstaller
      {installDir, L"", installDir, fallback},
      {L"", L"/opt/u.ep", L"", L""},  // no folder: no earlier installation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::NativePath(c.installPath + L" | " + c.uninstaller));
    // Each row starts from an empty key so that no value from the row before leaks in.
    ASSERT_TRUE(platform::DeleteUserRegistryKey(kInstallRecordKey));
    // An empty string in a row means the value is not written at all.
    if (!c.installPath.empty())
      Record(L"InstallPath", c.installPath);
    if (!c.uninstaller.empty())
      Record(L"UnInstallEp", c.uninstaller);
    InstallRecords records = Read();
    EXPECT_EQ(records.ExistingInstallDir(), c.expectedDir);
    EXPECT_EQ(records.ExistingUninstaller(), c.expectedUninstaller);
  }
}

TEST_F(InstallRecordsTest, RecordedUninstallerIsHandedOnOnlyWhenItIsARegularFile) {
  std::wstring installDir = Folder("app");
  std::wstring entry = platform::JoinPath(installDir, L"uninst.ep");
  std::string nativeEntry = platform::NativePath(entry);
  Record(L"InstallPath", installDir);
  Record(L"UnInstallEp", entry);
  std::wstring other = Path("other");

  struct Case {
    const char* what;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*make)(const std::string& path, const std::string& target);
    bool handedOn;
  };
  const Case cases[] = {
      {"missing", [](const std::string&, const std::string&) {}, false},
      {"a regular file", [](const std::string& p, const std::string&) { test::WriteFile(p, "x"); },
       true},
      {"a link to a regular file",
       [](const std::string& p, const std::string& target) {
         test::WriteFile(target, "x");
         fs::create_symlink(target, p);
       },
       true},
      {"a folder", [](const std::string& p, const std::string&) { fs::create_directory(p); },
       false},
      {"a pipe",
       [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       false},
      {"a dangling link",
       [](const std::string& p, const std::string& target) { fs::create_symlink(target, p); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all on the entry removes a link itself, not its target, which is cleared on the next
    // line.
    fs::remove_all(nativeEntry);
    fs::remove_all(dir_ / "target");
    c.make(nativeEntry, dir_ / "target");
    InstallRecords records = Read();
    // ExistingUninstaller reports the recorded entry whatever lies there; only OldUninstallerFor
    // and the default proposal check the file kind, following links.
    EXPECT_EQ(records.ExistingUninstaller(), entry);
    EXPECT_EQ(records.OldUninstallerFor(other), c.handedOn ? entry : L"");
    // Only an installation whose uninstaller is still there is proposed for the update.
    EXPECT_EQ(records.GetDefaultInstallDir() == installDir, c.handedOn);
  }
}

TEST_F(InstallRecordsTest, KeepsThePreviousVersionOnlyInItsFolderWhenSetIniSaysSo) {
  std::wstring installDir = Folder("app");
  std::string setIni = dir_ / "app/set.ini";
  File("app/uninst.ep");
  Record(L"InstallPath", installDir);
  // A set.ini saying false in a folder that is not the recorded one, for the last row.
  File("other/set.ini", "[Uninstall]\nIsOverride=false\n");

  struct Case {
    const char* setIniText;  // nullptr: no set.ini
    std::wstring path;
    bool keeps;
  };
  const Case cases[] = {
      {"[Uninstall]\nIsOverride=false\n", installDir, true},
      {"[Uninstall]\nIsOverride=false\n", installDir + L"/", true},
      {"[Uninstall]\nIsOverride=false\n", installDir + L"\\", true},
      {"[uninstall]\n isoverride = false \n", installDir, true},  // names without case, trimmed
      {"[Uninstall]\nIsOverride=False\n", installDir, false},     // the value with case
      {"[Uninstall]\nIsOverride=true\n", installDir, false},
      {"[Uninstall]\nIsOverride=\n", installDir, false},
      {"[Install]\nIsOverride=false\n", installDir, false},  // another section
      {nullptr, installDir, false},
      {"[Uninstall]\nIsOverride=false\n", Path("other"), false},  // not the recorded folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::NativePath(c.path) + " " + (c.setIniText ? c.setIniText : "(none)"));
    // fs::remove does not fail when the file is missing, so each row starts without a set.ini.
    fs::remove(setIni);
    if (c.setIniText)
      test::WriteFile(setIni, c.setIniText);
    InstallRecords records = Read();
    EXPECT_EQ(records.KeepsPreviousVersion(c.path), c.keeps);
    // When the previous version is kept, no old uninstaller is handed on; otherwise the recorded
    // one is, whatever the file kind.
    EXPECT_EQ(records.OldUninstallerFor(c.path), c.keeps ? L"" : records.ExistingUninstaller());
  }
  // Backslashes name the recorded folder too.
  test::WriteFile(setIni, "[Uninstall]\nIsOverride=false\n");
  std::wstring typed = installDir;
  std::replace(typed.begin(), typed.end(), L'/', L'\\');
  EXPECT_TRUE(Read().KeepsPreviousVersion(typed));
  // Without a record nothing is kept.
  ASSERT_TRUE(platform::DeleteUserRegistryKey(kInstallRecordKey));
  EXPECT_FALSE(Read().KeepsPreviousVersion(installDir));
}

TEST_F(InstallRecordsTest, DefaultAndCustomFoldersWithoutARecord) {
  InstallRecords records = Read();
  std::wstring proposed = records.GetDefaultInstallDir();
  // The expected proposal depends on the real privileges of the process running the test, so the
  // test holds with and without root.
  EXPECT_EQ(records.ProcessIsAdmin(), Utils::IsProcessAdmin());
  std::wstring expected = records.ConsoleUserIsAdmin() && records.ProcessIsAdmin()
                              ? Path("roaming/velidra/Quorvane")
                              : platform::JoinPath(platform::ProgramFilesFolder(), L"Quorvane");
  EXPECT_EQ(proposed, expected);

  EXPECT_TRUE(records.IsDefaultInstallDir(proposed));
  EXPECT_TRUE(records.IsDefaultInstallDir(proposed + L"/"));
  EXPECT_FALSE(records.IsDefaultInstallDir(platform::FolderOf(proposed)));

  // The default typed with a trailing backslash is returned unchanged instead of getting the
  // product folder appended.
  EXPECT_EQ(records.GetCustomInstallDir(proposed + L"\\"), proposed);
  EXPECT_EQ(records.GetCustomInstallDir(Path("mine")), Path("mine/Quorvane"));
  EXPECT_EQ(records.GetCustomInstallDir(L"mine"), L"");
}

TEST_F(InstallRecordsTest, InstallInfoKeepsOtherLinesOfSetIni) {
  std::wstring installDir = Folder("app");
  const std::string before =
      "; written by the product\n"
      "[Install]\n"
      "AppName=Old\n"
      "Channel = beta\n"
      "\n"
      "[Uninstall]\n"
      "IsOverride=false\n";
  // set.ini already holds a comment, a foreign key, a blank line and another section, which the
  // rewrite must keep.
  File("app/set.ini", before);

  InstallInfoResult result = InstallRecords().WriteInstallInfo(installDir);
  EXPECT_TRUE(result.setIniWritten);
  EXPECT_TRUE(result.analyticsWritten);

  std::wstring setIni = Path("app/set.ini");
  std::wstring analyticsIni = Path("roaming/KelToriData/Quorvane/KTAnalytics.ini");
  auto read = [&](const std::wstring& file, const wchar_t* section, const wchar_t* key) {
    return platform::ReadPrivateProfileValue(file, section, key).value_or(L"(missing)");
  };
  EXPECT_EQ(read(setIni, L"Install", L"APPStore"),
            platform::FileNameOf(platform::ModuleFilePath()));
  EXPECT_EQ(read(setIni, L"Install", L"AppName"), L"Quorvane");
  EXPECT_EQ(read(setIni, L"Install", L"KTAnalyticsIni"), analyticsIni);
  std::wstring device = read(setIni, L"Install", L"DeviceID");
  EXPECT_TRUE(std::regex_match(platform::NativePath(device),
                               std::regex("[0-9A-F]{8}[0-9A-F]{4}[0-9a-f]{4}[0-9A-F]{16}")))
      << device;
  EXPECT_TRUE(std::regex_match(platform::NativePath(read(analyticsIni, L"Init", L"UpdateTime")),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));

  // Only AppName is replaced among the old lines; the others must survive byte for byte.
  std::string after = test::ReadFile(dir_ / "app/set.ini");
  for (const char* kept :
       {"; written by the product\n", "Channel = beta\n", "\n[Uninstall]\nIsOverride=false\n"})
    EXPECT_NE(after.find(kept), std::string::npos) << kept;
  EXPECT_EQ(after.find("AppName=Old"), std::string::npos);

  // Each write stores a new device id and changes nothing else.
  ASSERT_TRUE(InstallRecords().WriteInstallInfo(installDir).setIniWritten);
  EXPECT_NE(read(setIni, L"Install", L"DeviceID"), device);
  std::string again = test::ReadFile(dir_ / "app/set.ini");
  EXPECT_EQ(again.size(), after.size());
  EXPECT_EQ(again.substr(0, again.find("DeviceID")), after.substr(0, after.find("DeviceID")));
}

// One installation writes each file once: the write after the package ran replaces only a
// file the package changed, and gives it the values of the first write back.
TEST_F(InstallRecordsTest, InstallInfoWrittenAgainReplacesOnlyWhatThePackageChanged) {
  std::wstring installDir = Folder("app");
  // The analytics folder exists first so that the counter can watch it from the start.
  Folder("roaming/KelToriData/Quorvane");
  test::ReplaceCounter setIniReplaces(dir_ / "app", "set.ini");
  test::ReplaceCounter stampReplaces(dir_ / "roaming/KelToriData/Quorvane", "KTAnalytics.ini");
  InstallRecords records;
  // The first write of this object replaces each file exactly once.
  ASSERT_TRUE(records.WriteInstallInfo(installDir).analyticsWritten);
  EXPECT_EQ(setIniReplaces.Take(), 1);
  EXPECT_EQ(stampReplaces.Take(), 1);
  const std::string written = test::ReadFile(dir_ / "app/set.ini");
  const std::string stamp = test::ReadFile(dir_ / "roaming/KelToriData/Quorvane/KTAnalytics.ini");

  // The same object writing again with unchanged content replaces neither file.
  InstallInfoResult again = records.WriteInstallInfo(installDir);
  EXPECT_TRUE(again.setIniWritten && again.analyticsWritten);
  EXPECT_EQ(setIniReplaces.Take(), 0);
  EXPECT_EQ(stampReplaces.Take(), 0);

  // The package brought a set.ini of its own.
  File("app/set.ini", "[Install]\nAppName=Packaged\nChannel=beta\n");
  // Only set.ini changed, so only it is replaced, and the same object writes back the values of
  // its first write, device id included.
  ASSERT_TRUE(records.WriteInstallInfo(installDir).setIniWritten);
  EXPECT_EQ(setIniReplaces.Take(), 1);
  EXPECT_EQ(stampReplaces.Take(), 0);
  const std::string restored = test::ReadFile(dir_ / "app/set.ini");
  EXPECT_NE(restored.find("Channel=beta\n"), std::string::npos) << restored;
  for (const char* key : {"AppName=", "APPStore=", "DeviceID=", "KTAnalyticsIni="}) {
    const size_t at = written.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    // Takes the whole line with its newline, so a value that only begins the same way cannot
    // match.
    const std::string line = written.substr(at, written.find('\n', at) - at + 1);
    EXPECT_NE(restored.find(line), std::string::npos) << line << " in " << restored;
  }
  EXPECT_EQ(test::ReadFile(dir_ / "roaming/KelToriData/Quorvane/KTAnalytics.ini"), stamp);
}

TEST_F(InstallRecordsTest, AnalyticsFolderThatCannotBeCreatedSkipsOnlyItsEntries) {
  std::wstring installDir = Folder("app");
  // A file at the roaming path makes creating the analytics folder fail.
  File("roaming", "a file where the folder should be");

  InstallInfoResult result = InstallRecords().WriteInstallInfo(installDir);
  EXPECT_TRUE(result.setIniWritten);
  EXPECT_FALSE(result.analyticsWritten);
  std::wstring setIni = Path("app/set.ini");
  // set.ini is still written, but without the key that points at the analytics file.
  EXPECT_EQ(platform::ReadPrivateProfileValue(setIni, L"Install", L"AppName"), L"Quorvane");
  EXPECT_EQ(platform::ReadPrivateProfileValue(setIni, L"Install", L"KTAnalyticsIni"), std::nullopt);

  // A missing installation folder is not created by the records, and nothing is written.
  result = InstallRecords().WriteInstallInfo(Path("gone"));
  EXPECT_FALSE(result.setIniWritten);
  EXPECT_FALSE(platform::PathExists(Path("gone")));
  result = InstallRecords().WriteInstallInfo(L"");
  EXPECT_FALSE(result.setIniWritten);
  EXPECT_FALSE(result.analyticsWritten);
}

// A link planted at set.ini's name in the installation folder is replaced; whatever it
// points at is neither read nor written.
TEST_F(InstallRecordsTest, SetIniIsWrittenWithoutFollowingALinkAtItsName) {
  std::wstring installDir = Folder("app");
  std::string setIni = dir_ / "app/set.ini";
  const std::string secret = "[Install]\nSecret=1\n";
  // One link points at an existing file and one dangles; in both cases the link must become a
  // regular file.
  for (const char* target : {"../outside.ini", "../missing.ini"}) {
    SCOPED_TRACE(target);
    File("outside.ini", secret);
    fs::remove(setIni);
    fs::create_symlink(target, setIni);

    EXPECT_TRUE(InstallRecords().WriteInstallInfo(installDir).setIniWritten);
    EXPECT_FALSE(fs::is_symlink(setIni));
    std::string written = test::ReadFile(setIni);
    EXPECT_NE(written.find("AppName=Quorvane"), std::string::npos) << written;
    EXPECT_EQ(written.find("Secret"), std::string::npos) << written;
    EXPECT_EQ(test::ReadFile(dir_ / "outside.ini"), secret);
    // A dangling link must not lead to its target being created.
    EXPECT_FALSE(fs::exists(dir_ / "missing.ini"));
  }
}

TEST_F(InstallRecordsTest, RecordsThatCannotBeWrittenAreLoggedWithTheirFile) {
  std::wstring installDir = Folder("app");
  // A folder at set.ini's name and a file at the registry's folder name make both writes fail.
  Folder("app/set.ini");  // a folder where the file belongs
  File("config", "a file where the registry's folder belongs");
  File("uninstaller");
  test::StderrCapture capture;
  EXPECT_FALSE(InstallRecords().WriteInstallInfo(installDir).setIniWritten);
  EXPECT_FALSE(InstallRecords().WriteInstallRecord(installDir, Path("uninstaller")));
  std::string log = capture.Text();
  // The log must name each file that could not be written, with its full path.
  for (const char* named : {"app/set.ini", "config/KelToriSoft/registry.ini"})
    EXPECT_NE(log.find(dir_ / named), std::string::npos) << named << "\n" << log;
}

// After the old version was removed and the new one did not install, the record must not
// keep pointing at an installation that is gone.
TEST_F(InstallRecordsTest, ForgetsAnInstallationWhoseUninstallerIsGone) {
  std::wstring installDir = Folder("app");
  struct Case {
    const char* what;
    const char* uninstaller;  // recorded "UnInstallEp" below the folder, or nullptr
    const char* present;      // what exists at that name: "file", "folder" or nullptr
    bool forgotten;
  };
  // The record is forgotten when the recorded uninstaller, or uninst.ep when none is recorded, is
  // not a regular file.
  const Case cases[] = {
      {"uninstaller still there", "uninst.ep", "file", false},
      {"uninstaller gone", "uninst.ep", nullptr, true},
      {"no recorded uninstaller, none in the folder", nullptr, nullptr, true},
      {"no recorded uninstaller, the usual one present", nullptr, "file", false},
      {"a folder in the uninstaller's place", "u.ep", "folder", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(platform::DeleteUserRegistryKey(kInstallRecordKey));
    fs::remove_all(dir_ / "app");
    Folder("app");
    // With no recorded uninstaller, the file checked is uninst.ep.
    std::string name = c.uninstaller ? c.uninstaller : "uninst.ep";
    if (c.present && std::string(c.present) == "file")
      File("app/" + name);
    if (c.present && std::string(c.present) == "folder")
      Folder("app/" + name);
    Record(L"InstallPath", installDir);
    if (c.uninstaller)
      Record(L"UnInstallEp", Path("app/" + name));

    InstallRecords records;
    // True both when the record is forgotten and when it is kept; false is left for a failed
    // write.
    EXPECT_TRUE(records.ForgetRemovedInstallation());
    EXPECT_EQ(records.ExistingInstallDir(), c.forgotten ? L"" : installDir);
    EXPECT_EQ(Read().ExistingInstallDir(), c.forgotten ? L"" : installDir);
    // UnInstallEp must be absent after forgetting, and also when it was never recorded.
    EXPECT_EQ(RegistryText().find("UnInstallEp") == std::string::npos,
              c.forgotten || !c.uninstaller);
  }
  // Without a record there is nothing to forget.
  ASSERT_TRUE(platform::DeleteUserRegistryKey(kInstallRecordKey));
  EXPECT_TRUE(InstallRecords().ForgetRemovedInstallation());
}

TEST_F(InstallRecordsTest, RecordThatCannotBeForgottenGivesFalse) {
  // Running as another account needs root, so without it the test is skipped.
  if (geteuid() != 0)
    GTEST_SKIP() << "a registry only another account can write needs the superuser";
  std::wstring installDir = Folder("app");
  Record(L"InstallPath", installDir);  // its uninstaller is missing
  // The registry stays readable but not writable for the account 65534.
  chmod(dir_.Path().c_str(), 0755);
  for (const char* folder : {"config", "config/KelToriSoft"})
    chmod((dir_ / folder).c_str(), 0755);
  chmod((dir_ / "config/KelToriSoft/registry.ini").c_str(), 0644);
  // AnswerAs returns the other account's answer; 0 means the forget reported failure.
  EXPECT_EQ(
      test::AnswerAs(test::kNobody, [] { return InstallRecords().ForgetRemovedInstallation(); }),
      0);
  // The failed forget left the record as it was.
  EXPECT_EQ(Read().ExistingInstallDir(), installDir);
}

}  // namespace
