// A second start of the installer while the first one's window is covered by another program:
// the real quorvane-setup twice, on an X server of the test's own (Xvfb) with a real window
// manager (openbox), whose focus-stealing prevention the request has to pass.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/skin/skin_program_env.h"
#include "tests/support/lib/xvfb.h"
#include "tests/test_util.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(40);
constexpr char kWindowRecord[] = "B9B636BE15B2EE73_Installer_Quorvane.window";

class SecondStart : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/openbox", "/usr/bin/xprop", "/usr/bin/xmessage"}) {
      if (access(tool, X_OK) != 0)
        GTEST_SKIP() << "no " << tool;
    }
    server_ = std::make_unique<test::Xvfb>(test::XvfbOptions{.patience = kPatience});
    ASSERT_TRUE(server_->Running()) << server_->Error();
    display_ = server_->DisplayName();
    windowManager_ = std::make_unique<test::BackgroundProgram>(
        std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"}, Environment());
    ASSERT_TRUE(WaitFor([&] { return !RootProperty("_NET_SUPPORTING_WM_CHECK").empty(); }))
        << "openbox did not come up";
  }

  std::map<std::string, std::string> Environment() const {
    std::map<std::string, std::string> environment = SkinTest::SkinProgramEnvironment();
    environment.insert({{"DISPLAY", display_},
                        {"HOME", home_.Path()},
                        {"XDG_CONFIG_HOME", home_ / "config"},
                        {"XDG_DATA_HOME", home_ / "data"},
                        {"XDG_RUNTIME_DIR", home_.Path()},
                        {"TMPDIR", home_.Path()},
                        {"APPDATA", ""},
                        {"LANG", "C.UTF-8"}});
    return environment;
  }

  // The installer in window mode; it downloads nothing before a click.
  std::vector<std::string> Installer() const {
    return {test::BinPath("quorvane-setup"), "-isenableappanalytics=false", "-ischecknet=false",
            "-insnew=true", "-downloadurl=http://127.0.0.1:9/software/579"};
  }

  // What xprop says of the root window's property, "" when it is not set.
  std::string RootProperty(const std::string& name) const {
    const test::ProgramResult result =
        test::RunProgram({"/usr/bin/xprop", "-display", display_, "-root", name});
    return result.out.find("not found") == std::string::npos &&
                   result.out.find("no such atom") == std::string::npos
               ? result.out
               : "";
  }

  // The window the window manager calls active; 0 for none.
  unsigned long ActiveWindow() const {
    std::smatch id;
    const std::string text = RootProperty("_NET_ACTIVE_WINDOW");
    if (!std::regex_search(text, id, std::regex("# (0x[0-9a-fA-F]+)")))
      return 0;
    return std::stoul(id[1], nullptr, 16);
  }

  static bool WaitFor(const std::function<bool()>& done) {
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      if (done())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  test::TempDir home_;
  std::unique_ptr<test::Xvfb> server_;
  std::string display_;
  std::unique_ptr<test::BackgroundProgram> windowManager_;
};

TEST_F(SecondStart, BringsTheFirstWindowForwardAndLeaves) {
  test::BackgroundProgram first(Installer(), Environment());
  // The first installer tells where its window is once it has one.
  const std::string record = home_ / kWindowRecord;
  ASSERT_TRUE(WaitFor([&] { return !test::ReadFile(record).empty(); })) << "no window recorded";
  const unsigned long window = std::stoul(test::ReadFile(record));
  ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == window; })) << "the first window is shown";

  // Another program's window on top of it takes the focus.
  test::BackgroundProgram cover(
      {"/usr/bin/xmessage", "-geometry", "1000x800+0+0", "another program on top"}, Environment());
  ASSERT_TRUE(WaitFor([&] { return ActiveWindow() != 0 && ActiveWindow() != window; }))
      << "the covering window did not become active";

  const test::ProgramResult second = test::RunProgram(Installer(), Environment());
  EXPECT_EQ(second.exitCode, 255) << second.err;  // -1, as before
  EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == window; }))
      << "the first window did not come forward; active: " << ActiveWindow();
  if (const char* keep = std::getenv("QUORVANE_KEEP_SCREENSHOTS"))
    test::RunProgram({"/usr/bin/import", "-display", display_, "-window", "root",
                      std::string(keep) + "/second-start.png"});
}

}  // namespace
