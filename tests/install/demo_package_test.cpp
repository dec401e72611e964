// The demo product package, run as the real child program it is: the desktop entries it
// writes for the flags the installer passes, and their removal by its uninstaller.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;

constexpr char kEntryName[] = "keltorisoft-vaelquist.desktop";

// The lines of a desktop entry that start with `key` followed by "=", without the key.
std::vector<std::string> Values(const std::string& entry, const std::string& key) {
  std::vector<std::string> values;
  size_t start = 0;
  while (start < entry.size()) {
    size_t end = entry.find('\n', start);
    if (end == std::string::npos)
      end = entry.size();
    const std::string line = entry.substr(start, end - start);
    if (line.rfind(key + "=", 0) == 0)
      values.push_back(line.substr(key.size() + 1));
    start = end + 1;
  }
  return values;
}

std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 1000 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return test::ReadFile(path);
}

// A user whose desktop folder (named in user-dirs.dirs) has a blank in its name.
class DemoPackage : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_ + "/.config");
    fs::create_directories(desktop_);
    test::WriteFile(home_ + "/.config/user-dirs.dirs",
                    "# written by a test\nXDG_DESKTOP_DIR=\"$HOME/Desk top\"\n");
    fs::create_directory(noPrograms_);
  }

  // Without `withXdgUserDir` no program is found on PATH, so the package reads
  // user-dirs.dirs itself.
  std::map<std::string, std::string> Environment(bool withXdgUserDir) const {
    return {{"HOME", home_},
            {"XDG_DATA_HOME", ""},
            {"XDG_CONFIG_HOME", ""},
            {"PATH", withXdgUserDir ? "/usr/local/bin:/usr/bin:/bin" : noPrograms_}};
  }

  test::TempDir dir_;
  const std::string home_ = dir_ / "home";
  const std::string desktop_ = home_ + "/Desk top";
  const std::string noPrograms_ = dir_ / "no-programs";
  const std::string menuEntry_ = home_ + "/.local/share/applications/" + kEntryName;
  const std::string desktopEntry_ = desktop_ + "/" + kEntryName;
};

// Each entry starts the product from its folder, whatever the folder's name holds: the
// Exec path quoted and escaped twice (once inside the quotes, once as a value).
TEST_F(DemoPackage, WritesTheEntriesAskedForAndItsUninstallerRemovesThem) {
  const struct {
    const char* what;
    std::string folder;  // below the test's folder
    std::vector<std::string> flags;
    bool withXdgUserDir;
    bool menu;
    bool desktop;
    std::string exec;  // the Exec value after the test's folder
    std::string path;  // the Path value after the test's folder
    // GLib takes a program path holding "%%" for missing before it expands the field
    // codes, so gio cannot start that one.
    bool gioStarts;
  } cases[] = {
      {"blanks, both asked",
       "Vael quist",
       {"-dsc=true", "-ssc=true"},
       true,
       true,
       true,
       "/Vael quist/Quorvane.exe\"",
       "/Vael quist",
       true},
      {"quotes, a dollar, backslashes and backticks, without xdg-user-dir",
       "we\"ird $HOME \\ `id`",
       {"-dsc=true", "-ssc=true"},
       false,
       true,
       true,
       "/we\\\\\"ird \\\\$HOME \\\\\\\\ \\\\`id\\\\`/Quorvane.exe\"",
       "/we\"ird $HOME \\\\ `id`",
       true},
      {"a percent sign",
       "100% Vael",
       {"-dsc=false", "-ssc=true"},
       true,
       true,
       false,
       "/100%% Vael/Quorvane.exe\"",
       "/100% Vael",
       false},
      {"neither asked",
       "Vael quist",
       {"-dsc=false", "-ssc=false"},
       true,
       false,
       false,
       "",
       "",
       false},
      {"no flags: the menu only",
       "Vael quist",
       {},
       true,
       true,
       false,
       "/Vael quist/Quorvane.exe\"",
       "/Vael quist",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test::TempDir target;
    const std::string folder = target / c.folder;
    std::vector<std::string> argv = {test::BinPath("demo-package"), "/S", "-console=show"};
    argv.insert(argv.end(), c.flags.begin(), c.flags.end());
    argv.insert(argv.end(), {"-instdir=" + folder, "/D=" + folder});
    const test::ProgramResult installed = test::RunProgram(argv, Environment(c.withXdgUserDir));
    ASSERT_EQ(installed.exitCode, 0) << installed.out;
    EXPECT_TRUE(installed.out.ends_with("Progress=1\nState=Success\n")) << installed.out;
    ASSERT_EQ(fs::exists(menuEntry_), c.menu);
    ASSERT_EQ(fs::exists(desktopEntry_), c.desktop);

    for (const std::string& entryPath : {menuEntry_, desktopEntry_}) {
      if (!fs::exists(entryPath))
        continue;
      const std::string entry = test::ReadFile(entryPath);
      EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n")) << entry;
      EXPECT_EQ(Values(entry, "Type"), std::vector<std::string>{"Application"});
      EXPECT_EQ(Values(entry, "Name"), std::vector<std::string>{"Vaelquist"});
      EXPECT_EQ(Values(entry, "Exec"), std::vector<std::string>{"\"" + target.Path() + c.exec})
          << entry;
      EXPECT_EQ(Values(entry, "Path"), std::vector<std::string>{target.Path() + c.path}) << entry;
      const std::vector<std::string> icon = Values(entry, "Icon");
      ASSERT_EQ(icon.size(), 1u);
      EXPECT_TRUE(icon[0].ends_with("/Quorvane.svg")) << entry;
      EXPECT_TRUE(fs::exists(folder + "/Quorvane.svg"));
      if (access("/usr/bin/desktop-file-validate", X_OK) == 0) {
        const test::ProgramResult valid =
            test::RunProgram({"/usr/bin/desktop-file-validate", entryPath});
        EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
        EXPECT_EQ(valid.out, "") << entry;
      }
    }

    // A desktop launcher starts the product in its folder.
    if (c.menu && c.gioStarts && access("/usr/bin/gio", X_OK) == 0) {
      const std::string ran = target / "ran";
      test::WriteFile(folder + "/Quorvane.exe", "#!/bin/sh\n{ pwd; printf '%s\\n' \"$0\"; } > '" +
                                                    ran + ".new'\nmv '" + ran + ".new' '" + ran +
                                                    "'\n");
      const test::ProgramResult launched =
          test::RunProgram({"/usr/bin/gio", "launch", menuEntry_}, Environment(true));
      EXPECT_EQ(launched.exitCode, 0) << launched.err;
      EXPECT_EQ(WaitForFile(ran), folder + "\n" + folder + "/Quorvane.exe\n");
    }

    const test::ProgramResult removed = test::RunProgram(
        {folder + "/uninst.exe", "/S", "-console=show", "_?=" + folder}, Environment(false));
    EXPECT_EQ(removed.exitCode, 0) << removed.out;
    EXPECT_FALSE(fs::exists(menuEntry_));
    EXPECT_FALSE(fs::exists(desktopEntry_));
    EXPECT_TRUE(fs::is_empty(folder)) << "the product's own files are gone too";
    EXPECT_TRUE(fs::is_directory(desktop_)) << "the user's desktop stays";
  }
}

// A desktop folder that is named but missing is not created, and a desktop turned off (its
// folder set to the home folder) gets no icon in the home folder.
TEST_F(DemoPackage, PutsNoIconWhereThereIsNoDesktop) {
  fs::remove(desktop_);
  const test::TempDir target;
  const std::string folder = target / "Vaelquist";
  const std::vector<std::string> argv = {
      test::BinPath("demo-package"), "/S",          "-dsc=true", "-ssc=true",
      "-instdir=" + folder,          "/D=" + folder};
  for (bool withXdgUserDir : {true, false}) {
    const test::ProgramResult installed = test::RunProgram(argv, Environment(withXdgUserDir));
    ASSERT_EQ(installed.exitCode, 0) << installed.out;
    EXPECT_FALSE(fs::exists(desktop_));
    EXPECT_TRUE(fs::exists(menuEntry_));
  }
  test::WriteFile(home_ + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME\"\n");
  for (bool withXdgUserDir : {true, false}) {
    const test::ProgramResult installed = test::RunProgram(argv, Environment(withXdgUserDir));
    ASSERT_EQ(installed.exitCode, 0) << installed.out;
    EXPECT_FALSE(fs::exists(home_ + "/" + kEntryName));
    EXPECT_TRUE(fs::exists(menuEntry_));
  }
}

}  // namespace
