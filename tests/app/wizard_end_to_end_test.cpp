// The installer's wizard end to end: the real quorvane-setup binary in window mode on an X
// server the test starts (Xvfb), driven with xdotool like a person would, downloading the
// demo package from a real, rate-limited nginx. The flow is checked by the process result
// and the files; the pages are photographed on the way (ImageMagick's import) into
// <build>/wizard-screenshots, and with QUORVANE_UPDATE_SCREENSHOTS=1 also into the
// README's docs/screenshots.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/servers/nginx_server.h"
#include "tests/skin/skin_program_env.h"
#include "tests/support/lib/picture.h"
#include "tests/support/lib/served_package.h"
#include "tests/support/lib/weston.h"
#include "tests/support/lib/xvfb.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;
using test::Picture;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(40);
constexpr int kWindowWidth = 600;
constexpr int kWindowHeight = 400;
// How xdotool finds the wizard (by its title) and the exit dialog (by its instance name, its
// skin window's class; the class of every window is "Quorvane").
const std::vector<std::string> kWizard = {"--name", "^Vaelquist$"};
const std::vector<std::string> kExitDialog = {"--classname", "^ExitTipWnd$"};
constexpr int kDialogWidth = 360;
constexpr int kDialogHeight = 180;

enum Page { kQuickPage = 0, kCustomPage = 1, kProgressPage = 2, kFinishedPage = 3 };
constexpr int kPageCount = 4;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int CenterX() const { return (left + right) / 2; }
  int CenterY() const { return (top + bottom) / 2; }
};

struct Geometry {
  std::string id;
  int x = 0, y = 0, width = 0, height = 0;  // x, y: where it shows on the screen
};

// The rectangles of the named controls of a skin page, as the skin previewer lays them
// out from the installer's own skin: the places a person would click.
std::map<std::string, Rect> ControlRects(const std::string& skin, const std::string& select) {
  std::vector<std::string> argv = {test::BinPath("quorvane-skinview"), skin};
  if (!select.empty())
    argv.push_back("-select=" + select);
  const test::ProgramResult result = test::RunProgram(argv, SkinTest::SkinProgramEnvironment());
  std::map<std::string, Rect> rects;
  std::istringstream lines(result.out);
  std::string kind, name, rect;
  while (lines >> kind >> name >> rect) {
    std::string rest;
    std::getline(lines, rest);
    Rect r;
    if (name != "-" &&
        std::sscanf(rect.c_str(), "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom) == 4)
      rects[name] = r;
  }
  return rects;
}

class WizardEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() { StartDesktop(false); }

  // The installer runs on a bare X server, or with `wayland` under weston through Xwayland,
  // weston's output a window on that server: the pointer and keys then reach the installer
  // through weston, and weston's drawing is what is photographed.
  static void StartDesktop(bool wayland) {
    ready_ = false;
    references_.clear();
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import"}) {
      if (access(tool, X_OK) != 0) {
        why_ = std::string("no ") + tool;
        return;
      }
    }
    folder_ = new test::TempDir;
    // A plain white root (-wr) behind the window, so the shots show no X weave pattern.
    server_ = new test::Xvfb({.arguments = {"-wr"}, .patience = kPatience});
    if (!server_->Running()) {
      why_ = server_->Error();
      return;
    }
    display_ = screen_ = server_->DisplayName();
    origin_ = {};
    if (wayland) {
      weston_ = new test::Weston(screen_, 1280, 1024);
      if (!weston_->Running()) {
        why_ = weston_->Error();
        return;
      }
      display_ = weston_->XDisplayName();
      origin_ = {weston_->OriginX(), weston_->OriginY()};
    }
    MakeReferences();
  }

  static void TearDownTestSuite() {
    delete weston_;
    delete server_;
    delete folder_;
    weston_ = nullptr;
    server_ = nullptr;
    folder_ = nullptr;
  }

  // Each page painted by the skin previewer: a shot of the window is told apart by the
  // reference it is closest to.
  static void MakeReferences() {
    for (int page = 0; page < kPageCount; ++page) {
      const std::string path = *folder_ / ("page" + std::to_string(page) + ".png");
      test::RunProgram({test::BinPath("quorvane-skinview"), "MainWnd.xml",
                        "-select=mainTabLt:" + std::to_string(page), "-png=" + path},
                       SkinTest::SkinProgramEnvironment());
      references_.emplace_back(path);
      if (!references_.back().Valid()) {
        why_ = "the skin previewer did not paint " + path;
        return;
      }
    }
    ready_ = true;
  }

  void SetUp() override {
    if (!ready_)
      GTEST_SKIP() << why_;
    shots_ = fs::path(QUORVANE_BIN_DIR).parent_path() / "wizard-screenshots";
    fs::create_directories(shots_);
    std::printf("screenshots: %s\n", shots_.c_str());
    // The package trickles out, so the progress page stays long enough to be seen.
    const std::string package = test::PackageFromProgram("demo-package");
    const std::string md5 = test::Md5Hex(package);
    nginx_ = std::make_unique<test::NginxServer>(test::NginxServer::Options{
        .locations = "location = /software/579 { return 302 /pkg/" + md5 +
                     "/setup.exe; }\nlocation /pkg/ { limit_rate " +
                     std::to_string(package.size() / 6) + "; }"});
    nginx_->AddFile("/pkg/" + md5 + "/setup.exe", package);
  }

  // Variables given in `changes` replace the usual ones ("" unsets).
  std::map<std::string, std::string> Environment(
      const std::map<std::string, std::string>& changes = {}) const {
    // A Chinese desktop: the pages compared with the previewer's.
    std::map<std::string, std::string> environment = test::UserEnvironment(home_, "zh_CN.UTF-8");
    environment.merge(SkinTest::SkinProgramEnvironment());
    environment["DISPLAY"] = display_;
    for (const auto& [name, value] : changes)
      environment[name] = value;
    return environment;
  }

  // The installer in window mode. "-insnew=true": the product processes of tests running
  // beside this one must not make it refuse.
  std::unique_ptr<test::BackgroundProgram> StartInstaller(
      std::vector<std::string> extra, const std::map<std::string, std::string>& changes = {}) {
    std::vector<std::string> argv = {test::BinPath("quorvane-setup"), "-isenableappanalytics=false",
                                     "-ischecknet=false", "-insnew=true",
                                     "-downloadurl=" + nginx_->Url("/software/579")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return std::make_unique<test::BackgroundProgram>(argv, Environment(changes));
  }

  // xdotool on the installer's display (finding windows) or on the screen (pointer, keys).
  static std::string Xdotool(const std::vector<std::string>& arguments,
                             const std::string& display = display_) {
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::RunProgram(argv, {{"DISPLAY", display}}).out;
  }
  static void Input(const std::vector<std::string>& arguments) { Xdotool(arguments, screen_); }

  // The visible window `search` finds that has the given size.
  static std::optional<Geometry> FindWindow(const std::vector<std::string>& search, int width,
                                            int height) {
    std::vector<std::string> arguments = {"search", "--onlyvisible"};
    arguments.insert(arguments.end(), search.begin(), search.end());
    std::istringstream ids(Xdotool(arguments));
    for (std::string id; ids >> id;) {
      Geometry g{.id = id};
      std::istringstream shell(Xdotool({"getwindowgeometry", "--shell", id}));
      for (std::string line; std::getline(shell, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
          continue;
        const std::map<std::string, int*> fields = {
            {"X", &g.x}, {"Y", &g.y}, {"WIDTH", &g.width}, {"HEIGHT", &g.height}};
        if (auto field = fields.find(line.substr(0, eq)); field != fields.end())
          *field->second = std::atoi(line.c_str() + eq + 1);
      }
      if (g.width == width && g.height == height)
        return g;
    }
    return std::nullopt;
  }

  // The window, at its place on the screen. Under weston only the wizard is looked for.
  static Geometry WaitForWindow(const std::vector<std::string>& search, int width, int height) {
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      if (std::optional<Geometry> found = FindWindow(search, width, height)) {
        if (weston_ != nullptr && !LocateOnScreen(*found))
          break;
        return *found;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no window " << search.back() << " of " << width << "x" << height;
    return {};
  }

  // Under weston, where Xwayland says a window is need not be where weston shows it: the
  // wizard is found on the screen by its first page, near the place Xwayland names (the
  // place where the fewest of a grid of the page's pixels differ, and few do).
  static bool LocateOnScreen(Geometry& window) {
    constexpr int kSlack = 96;
    constexpr int kGrid = 8;
    const Picture& page = references_[kQuickPage];
    const int allowed = (page.Width() / kGrid) * (page.Height() / kGrid) / 50;
    const int guessX = origin_.left + window.x, guessY = origin_.top + window.y;
    const std::string path = *folder_ / "screen.png";
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      test::RunProgram({"/usr/bin/import", "-display", screen_, "-window", "root", path});
      const Picture screen(path);
      int best = allowed + 1;
      for (int y = guessY - kSlack; screen.Valid() && y <= guessY + kSlack; ++y) {
        for (int x = guessX - kSlack; x <= guessX + kSlack; ++x) {
          if (const int differing = DifferingSamples(screen, page, x, y, kGrid, best);
              differing < best) {
            best = differing;
            window.x = x;
            window.y = y;
          }
        }
      }
      if (best <= allowed)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the wizard's first page is nowhere near " << guessX << "," << guessY;
    return false;
  }

  // How many of a grid of `page`'s pixels differ on `screen` with the page's top left corner
  // at (left, top); counting stops at `enough`.
  static int DifferingSamples(const Picture& screen, const Picture& page, int left, int top,
                              int grid, int enough) {
    if (left < 0 || top < 0 || left + page.Width() > screen.Width() ||
        top + page.Height() > screen.Height())
      return enough;
    auto near = [](uint32_t a, uint32_t b) {
      for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                     static_cast<int>((b >> shift) & 0xFF)) > 16)
          return false;
      }
      return true;
    };
    int differing = 0;
    for (int y = 0; y < page.Height() && differing < enough; y += grid) {
      for (int x = 0; x < page.Width() && differing < enough; x += grid)
        differing += near(screen.At(left + x, top + y), page.At(x, y)) ? 0 : 1;
    }
    return differing;
  }

  // Clicks the middle of `rect` (window coordinates), then moves the pointer off the window
  // so no button is shown hot in the shots; with `stay` it stays, and so does the keyboard
  // focus (there is no window manager: the focus follows the pointer).
  static void Click(const Geometry& window, const Rect& rect, bool stay = false) {
    std::vector<std::string> arguments = {"mousemove", std::to_string(window.x + rect.CenterX()),
                                          std::to_string(window.y + rect.CenterY()), "click", "1"};
    if (!stay)
      arguments.insert(arguments.end(), {"mousemove", "0", "0"});
    Input(arguments);
  }

  // The screen where `window` is, as a PNG in the screenshot folder.
  std::string Shoot(const Geometry& window, const std::string& name) {
    const std::string path = shots_ / (name + ".png");
    test::RunProgram({"/usr/bin/import", "-display", screen_, "-window", "root", "-crop",
                      std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight) + "+" +
                          std::to_string(window.x) + "+" + std::to_string(window.y),
                      "+repage", path});
    return path;
  }

  // The page the window shows: the reference page its shot is closest to.
  static int PageOf(const Picture& shot) {
    int best = -1, bestDifference = 0;
    for (int page = 0; page < kPageCount; ++page) {
      const int difference = shot.DifferingPixels(references_[page]);
      if (best < 0 || difference < bestDifference) {
        best = page;
        bestDifference = difference;
      }
    }
    return best;
  }

  // Photographs the window until it shows `page`, kept as `name`. With `progressName`, the
  // last shot of the progress page on the way is kept under that name.
  void WaitForPage(const Geometry& window, int page, const std::string& name,
                   const std::string& progressName = "") {
    int seen = -1;
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      const std::string path = Shoot(window, "current");
      const Picture shot(path);
      if (!shot.Valid())
        continue;
      seen = PageOf(shot);
      if (seen == page) {
        ExpectPainted(shot, name);
        fs::rename(path, shots_ / (name + ".png"));
        return;
      }
      // The progress page's shot shows the download under way, the bar short of the part
      // the download fills: the line under it has the figures from the first second on.
      if (seen == kProgressPage && !progressName.empty() && Downloading(shot))
        fs::copy_file(path, shots_ / (progressName + ".png"), fs::copy_options::overwrite_existing);
    }
    FAIL() << "the window did not show page " << page << " (last seen: " << seen << ")";
  }

  // The progress bar (40..560 at y 312 on the progress page) is not yet filled to 60 %: the
  // download (the first 70 % of the bar) goes on.
  static bool Downloading(const Picture& shot) {
    const uint32_t at = shot.At(40 + 520 * 60 / 100, 312);
    return (at & 0xFF) > 0xD0 && ((at >> 16) & 0xFF) > 0xC0;  // the light track, not the fill
  }

  // Photographs the window until two shots in a row agree (a blinking caret aside): what
  // was asked of it is painted. The last shot is kept as `name`.
  void WaitForStillPicture(const Geometry& window, const std::string& name) {
    std::optional<Picture> last;
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
      Picture shot(Shoot(window, name));
      if (last && shot.Valid() && shot.DifferingPixels(*last) <= 40) {
        ExpectPainted(shot, name);
        return;
      }
      last.emplace(std::move(shot));
    }
    FAIL() << "the window did not settle for " << name;
  }

  // Sanity of a shot: the window's size, and painted (not a black frame).
  static void ExpectPainted(const Picture& shot, const std::string& name) {
    EXPECT_EQ(shot.Width(), kWindowWidth) << name;
    EXPECT_EQ(shot.Height(), kWindowHeight) << name;
    EXPECT_LT(shot.DarkShare(), 0.2) << name;
  }

  // Keeps the page's shot for the README when asked to.
  void Publish(const std::string& name) {
    const char* update = std::getenv("QUORVANE_UPDATE_SCREENSHOTS");
    if (update == nullptr || std::string(update) != "1")
      return;
    const fs::path docs = fs::path(QUORVANE_SOURCE_DIR) / "docs" / "screenshots";
    fs::create_directories(docs);
    fs::copy_file(shots_ / (name + ".png"), docs / (name + ".png"),
                  fs::copy_options::overwrite_existing);
  }

  // Opens the custom page, types a folder into the field, installs, and closes the finished
  // page; the shots are named after `name`.
  void InstallIntoATypedFolder(const std::string& name) {
    const std::string chosen = target_ / "apps";
    auto installer = StartInstaller({});
    const Geometry window = WaitForWindow(kWizard, kWindowWidth, kWindowHeight);
    ASSERT_FALSE(window.id.empty());
    WaitForPage(window, kQuickPage, name + "-start");
    Click(window, ControlRects("MainWnd.xml", "mainTabLt:0").at("customeBtn"));
    WaitForPage(window, kCustomPage, name + "-page-proposed");

    const auto custom = ControlRects("MainWnd.xml", "mainTabLt:1");
    Click(window, custom.at("installDirEdit"), true);
    Input({"key", "ctrl+a"});
    Input({"type", "--delay", "5", chosen});
    WaitForStillPicture(window, name + "-page");
    Click(window, custom.at("customeInstallBtn"));
    WaitForPage(window, kProgressPage, name + "-progress-start");
    WaitForPage(window, kFinishedPage, name + "-finished-page", name + "-progress-page");
    Click(window, ControlRects("MainWnd.xml", "mainTabLt:3").at("closebtn"));

    const test::ProgramResult result = installer->Finish();
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    ExpectInstalledIn(chosen + "/Quorvane");
  }

  std::string Registry() const { return test::ReadFile(home_ / "config/KelToriSoft/registry.ini"); }

  void ExpectInstalledIn(const std::string& folder) {
    for (const char* file : {"Quorvane.exe", "uninst.exe", "version.txt", "set.ini"})
      EXPECT_TRUE(fs::exists(fs::path(folder) / file)) << folder << "/" << file;
    EXPECT_NE(Registry().find("InstallPath=\"" + folder + "\""), std::string::npos) << Registry();
    EXPECT_NE(Registry().find("UnInstallEp=\"" + folder + "/uninst.exe\""), std::string::npos);
  }

  static inline test::TempDir* folder_ = nullptr;
  static inline test::Xvfb* server_ = nullptr;
  static inline test::Weston* weston_ = nullptr;
  static inline std::string display_;  // where the installer runs
  static inline std::string screen_;   // where the pointer and keys go and shots are taken
  static inline Rect origin_;          // where display_'s top left corner is on screen_
  static inline std::vector<Picture> references_;
  static inline bool ready_ = false;
  static inline std::string why_;  // why the tests cannot run

  test::TempDir home_;
  test::TempDir target_;
  fs::path shots_;
  std::unique_ptr<test::NginxServer> nginx_;
};

// One click on the quick page installs into the proposed folder; the way out on the first
// page asks first, and "no" keeps the wizard; the finished page lets the product start.
TEST_F(WizardEndToEnd, QuickInstallFromTheFirstPage) {
  const std::string folder = target_ / "Vaelquist";
  auto installer = StartInstaller({"-installdir=" + folder});
  const Geometry window = WaitForWindow(kWizard, kWindowWidth, kWindowHeight);
  ASSERT_FALSE(window.id.empty());
  WaitForPage(window, kQuickPage, "quick-page");
  Publish("quick-page");

  const auto quick = ControlRects("MainWnd.xml", "mainTabLt:0");
  Click(window, quick.at("closebtn"));
  const auto exitDialog = ControlRects("ExitTipWnd.xml", "");
  const Geometry dialog = WaitForWindow(kExitDialog, kDialogWidth, kDialogHeight);
  ASSERT_FALSE(dialog.id.empty());
  WaitForStillPicture(window, "exit-dialog");
  Publish("exit-dialog");
  Click(dialog, exitDialog.at("cancelBtn"));
  for (const auto deadline = Clock::now() + kPatience;
       FindWindow(kExitDialog, kDialogWidth, kDialogHeight) && Clock::now() < deadline;)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(FindWindow(kExitDialog, kDialogWidth, kDialogHeight)) << "the dialog closed on 否";

  Click(window, quick.at("defaultInstallBtn"));
  WaitForPage(window, kProgressPage, "progress-start");
  WaitForPage(window, kFinishedPage, "finished-page", "progress-page");
  ASSERT_TRUE(fs::exists(shots_ / "progress-page.png"));
  Publish("progress-page");
  Publish("finished-page");
  Click(window, ControlRects("MainWnd.xml", "mainTabLt:3").at("openProduceBtn"));

  const test::ProgramResult result = installer->Finish();
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  ExpectInstalledIn(folder);
}

// The custom page: a folder typed into the field gets a product folder of its own.
TEST_F(WizardEndToEnd, CustomInstallIntoATypedFolder) {
  InstallIntoATypedFolder("custom");
  Publish("custom-page");
}

// The keyboard alone in the real window: the window opens with the install button focused,
// Tab shows the focus mark, Enter installs and, on the finished page, Enter leaves.
TEST_F(WizardEndToEnd, EnterInstallsAndEnterLeaves) {
  const std::string folder = target_ / "Vaelquist";
  auto installer = StartInstaller({"-installdir=" + folder});
  const Geometry window = WaitForWindow(kWizard, kWindowWidth, kWindowHeight);
  ASSERT_FALSE(window.id.empty());
  ASSERT_NO_FATAL_FAILURE(WaitForPage(window, kQuickPage, "keys-start"));
  // No window manager: the keyboard goes to the window under the pointer, here a bare
  // spot of the quick page.
  Input({"mousemove", std::to_string(window.x + 20), std::to_string(window.y + 200)});
  Input({"key", "--delay", "20", "Tab", "shift+Tab"});
  // Back on the install button, now with the mark around it: a ring of about a thousand
  // pixels more than the first shot.
  const Picture start((shots_ / "keys-start.png").string());
  int marked = 0;
  for (const auto deadline = Clock::now() + kPatience; marked < 500 && Clock::now() < deadline;)
    marked = Picture(Shoot(window, "keys-focus-mark")).DifferingPixels(start);
  EXPECT_GE(marked, 500) << "no focus mark after Tab";
  Input({"key", "Return"});
  ASSERT_NO_FATAL_FAILURE(WaitForPage(window, kFinishedPage, "keys-finished"));
  Input({"key", "Return"});

  const test::ProgramResult result = installer->Finish();
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  ExpectInstalledIn(folder);
}

// After su or sudo -i, with TMPDIR unset and the runtime folder of the environment gone,
// the window still downloads and installs.
TEST_F(WizardEndToEnd, InstallsWhenTheRuntimeFolderIsGone) {
  const std::string folder = target_ / "Vaelquist";
  auto installer = StartInstaller({"-installdir=" + folder},
                                  {{"XDG_RUNTIME_DIR", home_ / "gone"}, {"TMPDIR", ""}});
  const Geometry window = WaitForWindow(kWizard, kWindowWidth, kWindowHeight);
  ASSERT_FALSE(window.id.empty());
  ASSERT_NO_FATAL_FAILURE(WaitForPage(window, kQuickPage, "gone-runtime-start"));
  Click(window, ControlRects("MainWnd.xml", "mainTabLt:0").at("defaultInstallBtn"));
  // A failed download leaves the window waiting for an answer: a failure ends the test
  // here, and the installer with it.
  ASSERT_NO_FATAL_FAILURE(WaitForPage(window, kFinishedPage, "gone-runtime-finished"));
  Click(window, ControlRects("MainWnd.xml", "mainTabLt:3").at("closebtn"));

  const test::ProgramResult result = installer->Finish();
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  ExpectInstalledIn(folder);
  EXPECT_FALSE(fs::exists(home_ / "gone"));
}

// Most desktops run Wayland, where the installer's window goes through Xwayland: it maps,
// draws its pages, takes the pointer and keys that weston hands it, and installs.
class WizardUnderWeston : public WizardEndToEnd {
 protected:
  static void SetUpTestSuite() { StartDesktop(true); }
};

TEST_F(WizardUnderWeston, CustomInstallIntoATypedFolder) {
  InstallIntoATypedFolder("weston-custom");
}

}  // namespace
