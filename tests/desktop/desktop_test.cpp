// The installer's window on a desktop of real programs: an X server (Xvfb) with a real window
// manager (openbox), with and without a compositor (picom), as users run it. The window must
// be managed the way the skin wants it (no decorations, its title, icon and class), open
// centred and active, move when its caption is dragged, minimise and come back, and draw its
// shadow only where a compositor blends it: a soft band that follows the window, never a black
// box. Checked from outside like a desktop would: the window's properties (xprop), the screen
// (ImageMagick's import) and the pointer (xdotool).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/skin/skin_program_env.h"
#include "tests/support/lib/picture.h"
#include "tests/support/lib/xvfb.h"
#include "tests/test_util.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(30);
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kWindowWidth = 600;
constexpr int kWindowHeight = 400;
// Where on the quick page a person grabs the caption, and the minimise button's middle.
constexpr int kCaptionX = 150, kCaptionY = 15;
constexpr int kMinimiseX = 526, kMinimiseY = 24;

struct Desktop {
  std::string name;
  std::vector<std::string> windowManager;
  std::vector<std::string> compositor;  // none when empty
};

void PrintTo(const Desktop& desktop, std::ostream* out) {
  *out << desktop.name;
}

std::string PrintDesktop(const testing::TestParamInfo<Desktop>& info) {
  return info.param.name;
}

struct Point {
  int x = 0, y = 0;
};

class WindowOnDesktop : public testing::TestWithParam<Desktop> {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/xprop",
                             "/usr/bin/xwininfo", "/usr/bin/xmessage"}) {
      if (access(tool, X_OK) != 0)
        GTEST_SKIP() << "no " << tool;
    }
    for (const auto* argv : {&GetParam().windowManager, &GetParam().compositor}) {
      if (!argv->empty() && access(argv->front().c_str(), X_OK) != 0)
        GTEST_SKIP() << "no " << argv->front();
    }
    server_ = std::make_unique<test::Xvfb>(
        test::XvfbOptions{.width = kScreenWidth, .height = kScreenHeight, .arguments = {"-wr"}});
    ASSERT_TRUE(server_->Running()) << server_->Error();
    shots_ = fs::path(QUORVANE_BIN_DIR).parent_path() / "desktop-screenshots";
    fs::create_directories(shots_);

    windowManager_ = Start(GetParam().windowManager);
    ASSERT_TRUE(WaitFor([&] { return !RootProperty("_NET_SUPPORTING_WM_CHECK").empty(); }))
        << "the window manager did not come up";
    display_ = XOpenDisplay(server_->DisplayName().c_str());
    ASSERT_NE(display_, nullptr);
    if (!GetParam().compositor.empty()) {
      compositor_ = Start(GetParam().compositor);
      ASSERT_TRUE(WaitFor([&] { return CompositorRuns(); })) << "the compositor did not come up";
    }
    installer_ = Start(Installer());
    ASSERT_TRUE(WaitFor([&] {
      window_ = Search({"--name", "^Vaelquist$"});
      return !window_.empty() && Property(window_, "WM_STATE").find("Normal") != std::string::npos;
    })) << "the window manager did not manage a window named Vaelquist";
  }

  void TearDown() override {
    installer_.reset();
    compositor_.reset();
    windowManager_.reset();
    if (display_ != nullptr)
      XCloseDisplay(display_);
  }

  std::vector<std::string> Installer() const {
    return {test::BinPath("quorvane-setup"),
            "-isenableappanalytics=false",
            "-ischecknet=false",
            "-insnew=true",
            "-downloadurl=http://127.0.0.1:9/software/579",
            "-installdir=" + home_ / "Vaelquist"};
  }

  std::unique_ptr<test::BackgroundProgram> Start(const std::vector<std::string>& argv) {
    std::map<std::string, std::string> environment = test::UserEnvironment(home_, "en_US.UTF-8");
    environment.merge(SkinTest::SkinProgramEnvironment());
    environment.insert({{"DISPLAY", server_->DisplayName()}, {"DESKTOP_STARTUP_ID", ""}});
    return std::make_unique<test::BackgroundProgram>(argv, environment);
  }

  template <typename Condition>
  static bool WaitFor(Condition condition) {
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      if (condition())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::string Run(const std::string& tool, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::RunProgram(argv, {{"DISPLAY", server_->DisplayName()}}).out;
  }

  std::string Xdotool(const std::vector<std::string>& arguments) {
    return Run("/usr/bin/xdotool", arguments);
  }

  std::string Search(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"search", "--onlyvisible"});
    const std::string out = Xdotool(arguments);
    return out.substr(0, out.find('\n'));
  }

  // xprop's line for `name`, e.g. `WM_CLASS(STRING) = "MainWnd", "Quorvane"`.
  std::string Property(const std::string& window, const std::string& name) {
    return Run("/usr/bin/xprop", {"-id", window, name});
  }
  std::string RootProperty(const std::string& name) {
    const std::string line = Run("/usr/bin/xprop", {"-root", name});
    return line.find("not found") == std::string::npos ? line : "";
  }

  // A compositor announces itself by owning the _NET_WM_CM_S0 selection (the installer looks
  // for that owner too); the window manager names the active window on the root.
  bool CompositorRuns() {
    return XGetSelectionOwner(display_, XInternAtom(display_, "_NET_WM_CM_S0", False)) != None;
  }

  Window ActiveWindow() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window active = None;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_),
                           XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1 && format == 32)
      active = *reinterpret_cast<Window*>(data);
    XFree(data);
    return active;
  }

  // The window's top left corner on the screen.
  Point Position(const std::string& window) {
    Point p;
    std::istringstream shell(Xdotool({"getwindowgeometry", "--shell", window}));
    for (std::string line; std::getline(shell, line);) {
      if (line.rfind("X=", 0) == 0)
        p.x = std::atoi(line.c_str() + 2);
      if (line.rfind("Y=", 0) == 0)
        p.y = std::atoi(line.c_str() + 2);
    }
    return p;
  }

  test::Picture Screen(const std::string& name) {
    const std::string path = shots_ / (GetParam().name + "-" + name + ".png");
    Run("/usr/bin/import", {"-display", server_->DisplayName(), "-window", "root", path});
    return test::Picture(path);
  }

  // The screen once two shots in a row agree.
  test::Picture StillScreen(const std::string& name) {
    std::optional<test::Picture> last;
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      test::Picture shot = Screen(name);
      if (last && shot.Valid() && shot.DifferingPixels(*last) == 0)
        return shot;
      last.emplace(std::move(shot));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the screen did not settle for " << name;
    return std::move(*last);
  }

  void Drag(Point from, Point to) {
    Xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"});
    // A window manager's move follows the pointer's motion, a few steps of it.
    for (int step = 1; step <= 5; ++step) {
      Xdotool({"mousemove", std::to_string(from.x + (to.x - from.x) * step / 5),
               std::to_string(from.y + (to.y - from.y) * step / 5)});
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    Xdotool({"mouseup", "1", "mousemove", "0", "0"});
  }

  static int Brightness(uint32_t rgb) {
    return ((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) / 3;
  }

  // The band just below the window's bottom edge, against the screen's far corner: the
  // shadow where a compositor blends it, the desktop behind where none does.
  void ExpectShadowBelow(const test::Picture& screen, Point window, const std::string& when) {
    const int background = Brightness(screen.At(kScreenWidth - 1, kScreenHeight - 1));
    const int below =
        Brightness(screen.At(window.x + kWindowWidth / 2, window.y + kWindowHeight + 2));
    if (GetParam().compositor.empty()) {
      EXPECT_EQ(below, background) << when << ": without a compositor nothing is drawn there";
    } else {
      EXPECT_LT(below, background) << when << ": the shadow is drawn";
      EXPECT_GT(below, background / 2) << when << ": and blended, not a black box";
    }
  }

  test::TempDir home_;
  fs::path shots_;
  std::unique_ptr<test::Xvfb> server_;
  std::unique_ptr<test::BackgroundProgram> windowManager_;
  std::unique_ptr<test::BackgroundProgram> compositor_;
  std::unique_ptr<test::BackgroundProgram> installer_;
  Display* display_ = nullptr;  // the test's own connection, for what xprop cannot ask
  std::string window_;
};

TEST_P(WindowOnDesktop, IsManagedAsTheSkinWantsItCentredAndActive) {
  EXPECT_NE(Property(window_, "_NET_WM_NAME").find("\"Vaelquist\""), std::string::npos);
  EXPECT_NE(Property(window_, "WM_CLASS").find("\"MainWnd\", \"Quorvane\""), std::string::npos);
  EXPECT_NE(Property(window_, "_NET_WM_ICON").find("Icon ("), std::string::npos)
      << Property(window_, "_NET_WM_ICON").substr(0, 200);
  // No title bar or border of the window manager's: the skin draws its own.
  EXPECT_NE(Property(window_, "_NET_FRAME_EXTENTS").find("= 0, 0, 0, 0"), std::string::npos)
      << Property(window_, "_NET_FRAME_EXTENTS");
  const Point at = Position(window_);
  EXPECT_NEAR(at.x, (kScreenWidth - kWindowWidth) / 2, 1);
  EXPECT_NEAR(at.y, (kScreenHeight - kWindowHeight) / 2, 1);
  EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == std::stoul(window_); }))
      << ActiveWindow() << " is active, not " << window_;
}

TEST_P(WindowOnDesktop, DraggingTheCaptionMovesItAndItsShadow) {
  const Point before = Position(window_);
  ExpectShadowBelow(StillScreen("before-move"), before, "before the move");
  Drag({before.x + kCaptionX, before.y + kCaptionY},
       {before.x + kCaptionX + 120, before.y + kCaptionY + 80});
  Point after;
  EXPECT_TRUE(WaitFor([&] {
    after = Position(window_);
    return after.x == before.x + 120 && after.y == before.y + 80;
  })) << "the window is at "
      << after.x << "," << after.y << ", was at " << before.x << "," << before.y;
  const test::Picture screen = StillScreen("after-move");
  ExpectShadowBelow(screen, after, "after the move");
  // Where the window was, the desktop shows again: no shadow left behind.
  const int background = Brightness(screen.At(kScreenWidth - 1, kScreenHeight - 1));
  EXPECT_EQ(Brightness(screen.At(before.x + 10, before.y + 10)), background);
}

// Restored by the window manager (as a task bar does), the window is drawn again as it was,
// shadow and all, and takes clicks.
TEST_P(WindowOnDesktop, TheMinimiseButtonIconifiesAndActivationRestores) {
  const test::Picture before = StillScreen("before-minimise");
  const Point at = Position(window_);
  Xdotool({"mousemove", std::to_string(at.x + kMinimiseX), std::to_string(at.y + kMinimiseY),
           "click", "1", "mousemove", "0", "0"});
  EXPECT_TRUE(WaitFor([&] {
    return Property(window_, "WM_STATE").find("Iconic") != std::string::npos;
  })) << Property(window_, "WM_STATE");
  Xdotool({"windowactivate", window_});
  EXPECT_TRUE(WaitFor([&] {
    return Property(window_, "WM_STATE").find("Normal") != std::string::npos &&
           Run("/usr/bin/xwininfo", {"-id", window_}).find("IsViewable") != std::string::npos;
  })) << Property(window_, "WM_STATE");
  const test::Picture restored = StillScreen("restored");
  EXPECT_LT(restored.DifferingPixels(before), 20) << "the restored window is not drawn as before";
  ExpectShadowBelow(restored, Position(window_), "restored");
  Drag({at.x + kCaptionX, at.y + kCaptionY}, {at.x + kCaptionX + 50, at.y + kCaptionY});
  EXPECT_TRUE(WaitFor([&] { return Position(window_).x == at.x + 50; }))
      << "the restored window does not take the pointer";
}

// A second start while another program's window covers the first installer's: the second
// leaves as before (-1), and the window manager brings the first window forward, its
// focus-stealing prevention passed.
TEST_P(WindowOnDesktop, ASecondStartBringsTheFirstWindowForward) {
  const unsigned long window = std::stoul(window_);
  ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == window; })) << "the first window is shown";
  std::unique_ptr<test::BackgroundProgram> cover =
      Start({"/usr/bin/xmessage", "-geometry", "1000x800+0+0", "another program on top"});
  ASSERT_TRUE(WaitFor([&] { return ActiveWindow() != None && ActiveWindow() != window; }))
      << "the covering window did not become active";

  const test::ProgramResult second = Start(Installer())->Finish();
  EXPECT_EQ(second.exitCode, 255) << second.err;
  EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == window; }))
      << "the first window did not come forward; active: " << ActiveWindow();
  StillScreen("second-start");
}

INSTANTIATE_TEST_SUITE_P(
    , WindowOnDesktop,
    testing::Values(Desktop{"Openbox", {"/usr/bin/openbox", "--sm-disable"}, {}},
                    Desktop{"OpenboxWithPicom",
                            {"/usr/bin/openbox", "--sm-disable"},
                            {"/usr/bin/picom", "--config", "/dev/null", "--backend", "xrender"}}),
    PrintDesktop);

}  // namespace
