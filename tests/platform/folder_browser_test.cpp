// The folder chooser as a child process: a stand-in "zenity" or "kdialog" on PATH prints the
// answer a person would give.
#include "platform/folder_browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/lib/scoped_env.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;

// A chooser named `name` in `folder`: records its arguments, prints `output`, exits `code`.
void WriteChooser(const test::TempDir& folder, const std::string& name, const std::string& output,
                  int code) {
  const std::string path = folder / name;
  // The script writes each argument on its own line to <script>.argv, so the test can see the
  // title it was given, then prints the answer as is; output sits inside single quotes in the
  // script, so it must hold none.
  test::WriteFile(path,
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.argv\"\n"
                  "printf '%s' '" +
                      output + "'\nexit " + std::to_string(code) + "\n");
  // Without the execute bit the chooser could not be run from PATH.
  fs::permissions(path, fs::perms::owner_all);
}

TEST(FolderBrowser, TakesTheChoosersAnswer) {
  const struct {
    const char* chooser;
    const char* output;
    int code;
    std::optional<std::wstring> folder;
    const char* what;
  } cases[] = {
      {"zenity", "/home/u/My Apps\n", 0, L"/home/u/My Apps", "a folder"},
      {"zenity", "", 1, std::nullopt, "cancelled"},
      {"zenity", "relative/dir\n", 0, std::nullopt, "not an absolute path"},
      {"zenity", "/a\n/b\n", 0, std::nullopt, "two lines"},
      {"kdialog", "/srv/ü\n", 0, L"/srv/ü", "kdialog when zenity is missing"},
  };
  for (const auto& c : cases) {
    test::TempDir bin;
    WriteChooser(bin, c.chooser, c.output, c.code);
    // PATH holds only this case's folder, so only the chooser written here can be found; in the
    // kdialog case there is no zenity.
    test::ScopedEnv path("PATH", bin.Path());
    // A non-zero exit, a relative path or more than one line all give no folder.
    EXPECT_EQ(platform::BrowseForFolder(L"选择一个文件夹"), c.folder) << c.what;
    const std::string argv = test::ReadFile(bin / (std::string(c.chooser) + ".argv"));
    // The title must reach the chooser intact as one of its arguments.
    EXPECT_NE(argv.find("选择一个文件夹"), std::string::npos) << c.what << ": " << argv;
  }
}

TEST(FolderBrowser, NoChooserChoosesNothing) {
  test::TempDir empty;
  // With no chooser on PATH at all, the result is simply no folder.
  test::ScopedEnv path("PATH", empty.Path());
  EXPECT_EQ(platform::BrowseForFolder(L"选择一个文件夹"), std::nullopt);
}

}  // namespace
