// The installer's wizard window on headless windows, with the shipped skin, driving the real
// install pipeline against a real nginx: the demo package, or status-child as a scripted
// package. Dialogs are answered by clicking their buttons while their modal loop runs.
#include <cairo.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analytics/installer/installer_analytics.h"
#include "app/installer_settings.h"
#include "platform/headless_windows.h"
#include "platform/text_encoding.h"
#include "platform/window_system.h"
#include "skin/archive/skin_resources.h"
#include "skin/controls/combo.h"
#include "skin/controls/combo_drop_window.h"
#include "skin/controls/combo_list.h"
#include "skin/controls/label.h"
#include "skin/controls/option.h"
#include "skin/controls/progress.h"
#include "skin/core/control.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_manager.h"
#include "skin/markup/skin_builder.h"
#include "tests/servers/collector.h"
#include "tests/servers/nginx_server.h"
#include "tests/support/lib/minisign_tool.h"
#include "tests/support/lib/scoped_env.h"
#include "tests/support/lib/served_package.h"
#include "tests/test_util.h"
#include "tests/ui/language_skin_window.h"
#include "ui/interface_language.h"
#include "ui/main_wnd.h"
#include "utils/network.h"
#include "utils/process_helpers.h"

namespace {

namespace fs = std::filesystem;
using platform::Point;
using SkinUI::CControlUI;

// One limit for every wait in this file: RunUntil's deadline and the answerer's wait for an
// expected dialog.
constexpr auto kPatience = std::chrono::seconds(60);

// Runs this thread's windows until `done` holds; false when it did not within a minute.
bool RunUntil(const std::function<bool()>& done) {
  // The condition is checked after each run to idle, so one that turns true just before the
  // deadline still counts; the 2 ms sleeps let download threads, child processes and the
  // answerer's thread move on between runs.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    platform::headless::RunUntilIdle();
    if (done())
      return true;
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The window refuses to install while the product or the earlier version's uninstaller
// runs. A product that a test (or an earlier case) started goes its own way, detached, and
// may still be exiting: wait for it, so the next window does not see it.
bool NoProductProcessRuns() {
  // Polls until neither the product nor the uninstaller copy is found by name (0 from
  // FindProcessByName means none found); false when either still runs after a minute.
  return RunUntil([] {
    return Utils::FindProcessByName(CDownloadInstaller::kProductExe) == 0 &&
           Utils::FindProcessByName(CDownloadInstaller::kUninstallerCopyName) == 0;
  });
}

// Integer midpoint of where the last layout put the control: a rect from left 10 to right 31 gives
// x 20.
Point Centre(const CControlUI& control) {
  const platform::Rect& rc = control.GetPos();
  return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// A dialog skin built and drawn on its own, as the dialog builds it: where its buttons are,
// and what the dialog must look like with a given text and caption.
class DialogReplica : public platform::WindowProcedure {
 public:
  // Builds the skin with a manager and a window of its own and paints it once, so the expected
  // picture comes from the same skin code the dialog uses.
  DialogReplica(const std::wstring& skin, const std::optional<std::wstring>& text,
                const std::optional<std::wstring>& caption) {
    platform::WindowOptions options;
    options.rect = {0, 0, 100, 100};
    window_ = platform::CreateWindow(this, options);
    SkinUI::CSkinBuilder builder;
    std::unique_ptr<CControlUI> root = builder.Create(skin, nullptr, &manager_);
    // A skin that cannot be built leaves image_ empty: Built is false, LooksLike answers false and
    // ButtonCentre finds no button, so the answerer's checks fail instead of crashing.
    if (!root)
      return;
    manager_.AttachDialog(std::move(root));
    // A label gets a text only when the skin has that label and a value was given; std::nullopt
    // keeps the skin's own text, as the network tip answers do.
    auto setText = [this](const wchar_t* name, const std::optional<std::wstring>& value) {
      if (CControlUI* label = manager_.FindControl(name); label != nullptr && value)
        label->SetText(*value);
    };
    setText(L"textLbl", text);
    setText(L"captionLbl", caption);
    // The picture is as large as the window's client area once the skin is attached.
    const platform::Size size = platform::GetClientSize(window_);
    image_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy));
    cairo_t* cr = cairo_create(image_.get());
    manager_.Paint(cr, {0, 0, size.cx, size.cy});
    cairo_destroy(cr);
    // Flushed so that the raw pixel data LooksLike reads is complete.
    cairo_surface_flush(image_.get());
  }
  ~DialogReplica() override { platform::DestroyWindow(window_); }

  bool Built() const { return image_ != nullptr; }
  std::optional<Point> ButtonCentre(const std::wstring& name) const {
    const CControlUI* button = manager_.FindControl(name);
    return button != nullptr ? std::optional<Point>(Centre(*button)) : std::nullopt;
  }
  // Whether `dialog` shows exactly this picture.
  bool LooksLike(HWND dialog) const {
    // The dialog's last presented frame; both sizes must match before any pixel is compared.
    platform::SurfacePtr frame = platform::headless::PresentedFrame(dialog);
    if (frame == nullptr || !Built())
      return false;
    cairo_surface_t* a = frame.get();
    cairo_surface_t* b = image_.get();
    const int width = cairo_image_surface_get_width(a);
    const int height = cairo_image_surface_get_height(a);
    if (width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b))
      return false;
    // Compared row by row because each surface has its own stride; only width × 4 bytes of a row
    // hold pixels, the rest is padding, and a single differing byte makes the pictures differ.
    for (int y = 0; y < height; ++y) {
      const unsigned char* rowA =
          cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a);
      const unsigned char* rowB =
          cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b);
      if (std::memcmp(rowA, rowB, static_cast<size_t>(width) * 4) != 0)
        return false;
    }
    return true;
  }

 private:
  // The manager learns its window on create, before any other message reaches it; what it does not
  // handle goes to the default procedure.
  intptr_t HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override {
    if (message == platform::kWmCreate)
      manager_.Init(window);
    intptr_t result = 0;
    if (manager_.MessageHandler(message, wParam, lParam, result))
      return result;
    return platform::DefWindowProc(window, message, wParam, lParam);
  }

  // Owns the built controls and does the painting; image_ stays null until the constructor has
  // painted.
  SkinUI::CSkinManagerUI manager_;
  HWND window_ = nullptr;
  platform::SurfacePtr image_;
};

// One dialog the window is expected to open, and how to answer it.
struct DialogAnswer {
  std::wstring skin;
  std::wstring button;  // "okBtn", "cancelBtn" or "closebtn"
  std::optional<std::wstring> text;
  std::optional<std::wstring> caption;
  std::function<void()> meanwhile;  // done while the dialog is open, before the click
};

// Answers the dialogs the window opens, in order. A thread of its own keeps sending its
// window a message to look for the next dialog; that message comes round in whatever message
// loop runs, the dialogs' modal loops too.
class DialogAnswerer : public platform::WindowProcedure {
 public:
  DialogAnswerer() = default;
  // The reminder thread posts to window_, so it is stopped and joined before the window is
  // destroyed.
  ~DialogAnswerer() override {
    Stop();
    if (window_ != nullptr)
      platform::DestroyWindow(window_);
  }

  // Starts looking, once the window system is there. A dialog that comes while no answer
  // is expected fails the test and is closed.
  void Start() {
    platform::WindowOptions options;
    options.rect = {0, 0, 10, 10};
    window_ = platform::CreateWindow(this, options);
    active_ = true;
    // Posting is all the thread does; Look runs on the thread whose message loop takes kLook out,
    // which is the test thread even inside a dialog's modal loop.
    reminder_ = std::thread([this, window = window_] {
      while (active_) {
        platform::PostMessage(window, kLook, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }

  // Appends to whatever is still pending and restarts the minute, so the wait counts from the call
  // that set the answers.
  void Expect(std::vector<DialogAnswer> answers) {
    for (DialogAnswer& answer : answers)
      pending_.push_back(std::move(answer));
    since_ = std::chrono::steady_clock::now();
  }
  bool AllAnswered() const { return pending_.empty(); }

 private:
  static constexpr uint32_t kLook = platform::kWmUser + 77;

  intptr_t HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override {
    if (message == kLook) {
      Look();
      return 0;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
  }

  void Stop() {
    active_ = false;
    if (reminder_.joinable())
      reminder_.join();
  }

  // A new dialog is the focused window when it is not this window, has an owner and was not
  // answered before; seen_ keeps a dialog that is still closing from being answered twice.
  void Look() {
    const HWND dialog = platform::GetFocus();
    const bool isNewDialog = dialog != nullptr && dialog != window_ &&
                             platform::GetOwner(dialog) != nullptr && seen_.count(dialog) == 0;
    if (!isNewDialog) {
      // With no new dialog and answers outstanding for a whole minute, the first one is reported
      // and all are dropped, so WaitForDialogs returns and the test goes on.
      if (!pending_.empty() && std::chrono::steady_clock::now() - since_ > kPatience) {
        ADD_FAILURE() << "no dialog " << platform::WideToUtf8(pending_.front().skin) << " came";
        pending_.clear();
      }
      return;
    }
    seen_.insert(dialog);
    // An unexpected dialog fails the test and gets WM_CLOSE, so its modal loop does not hold the
    // test up.
    if (pending_.empty()) {
      ADD_FAILURE() << "a dialog came that was not expected";
      platform::PostMessage(dialog, platform::kWmClose, 0, 0);
      return;
    }
    DialogAnswer answer = std::move(pending_.front());
    pending_.pop_front();
    // Reminders keep the queue busy, so the dialog is drawn on request.
    platform::SendMessage(dialog, platform::kWmPaint, 0, 0);
    // The replica is drawn with the expected text and caption; the comparison is pixel-exact, so
    // another wording, caption or skin fails.
    const DialogReplica replica(answer.skin, answer.text, answer.caption);
    EXPECT_TRUE(replica.LooksLike(dialog))
        << "the dialog shown is not " << platform::WideToUtf8(answer.skin) << " with \""
        << platform::WideToUtf8(answer.text.value_or(L"")) << "\"";
    // meanwhile runs on the test thread while the dialog is still open, so it can change the main
    // window and the served files before the answer.
    if (answer.meanwhile)
      answer.meanwhile();
    const std::optional<Point> button = replica.ButtonCentre(answer.button);
    EXPECT_TRUE(button) << platform::WideToUtf8(answer.skin) << " has no "
                        << platform::WideToUtf8(answer.button);
    // Clicked where the replica's layout puts the button, which is where the dialog's layout of
    // the same skin puts it.
    if (button)
      platform::headless::Click(dialog, *button);
    // The next pending answer gets its full minute from here.
    since_ = std::chrono::steady_clock::now();
  }

  HWND window_ = nullptr;
  std::deque<DialogAnswer> pending_;
  // Never cleared: handles of answered dialogs are remembered for the answerer's whole life.
  std::set<HWND> seen_;
  std::chrono::steady_clock::time_point since_;
  // Atomic, since the reminder thread reads it while the test thread clears it.
  std::atomic<bool> active_{false};
  std::thread reminder_;
};

// Dialogs of the window.
const std::wstring kNotice = L"MessageBox1Wnd.xml";
const std::wstring kMessage = L"MessageBox2Wnd.xml";
const std::wstring kExitTip = L"ExitTipWnd.xml";
const std::wstring kNetworkTip = L"NetworkTipWnd.xml";
const std::wstring kInstalledTip = L"InstalledPathTipWnd.xml";
// The caption the message and notice dialogs show in these tests.
const std::wstring kTipCaption = L"温馨提示";
// The notice's text when the product or the earlier version's uninstaller runs, and when removing
// the earlier version fails.
const std::wstring kProductRunning = L"安装程序检测到Vaelquist\r\n正在运行，请退出程序后再安装";

// Each test gets its own home and target folders, environment and dialog answerer; the window and
// the server are made by the test itself.
class MainWindow : public testing::Test {
 protected:
  void SetUp() override {
    // Checked before anything else, since the window refuses to install while such a process runs.
    ASSERT_TRUE(NoProductProcessRuns()) << "a product process of an earlier test still runs";
    // A headless screen of 1280 by 800 pixels.
    ASSERT_TRUE(platform::UseHeadlessWindows({1280, 800}));
    // No archive set by an earlier test stays installed.
    SkinUI::ResetSkinResources();
    // Started after the headless windows, which it needs for its own window.
    answers_.Start();
    // The test servers' folders land below TMPDIR too, and their workers run as nobody.
    fs::permissions(home_.Path(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    // Each variable is set, or unset for std::nullopt, and put back when env_ goes with the
    // fixture; with LANGUAGE, LC_ALL and LC_MESSAGES unset, LANG alone gives the desktop's
    // language.
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"HOME", home_.Path()},
             {"XDG_CONFIG_HOME", home_ / "config"},
             {"XDG_DATA_HOME", home_ / "data"},
             {"TMPDIR", home_.Path()},
             {"APPDATA", std::nullopt},
             // A Chinese desktop, unless a test says otherwise.
             {"LANGUAGE", std::nullopt},
             {"LC_ALL", std::nullopt},
             {"LC_MESSAGES", std::nullopt},
             {"LANG", "zh_CN.UTF-8"}}) {
      env_.push_back(std::make_unique<test::ScopedEnv>(name, value));
    }
  }
  void TearDown() override {
    // The window goes first and the loop runs to idle, so its last messages are handled while the
    // skin is still installed.
    window_.reset();
    platform::headless::RunUntilIdle();
    SkinUI::ResetSkinResources();
  }

  // Serves `package` at /software/579, which redirects to /pkg/<md5>/setup.exe.
  std::string Serve(const std::string& package) {
    // The package is stored under its MD5 hex, and /software/579 redirects there with a 302.
    const std::string md5 = test::Md5Hex(package);
    server_ = std::make_unique<test::NginxServer>(test::NginxServer::Options{
        .locations = "location = /software/579 { return 302 /pkg/" + md5 + "/setup.exe; }"});
    server_->AddFile("/pkg/" + md5 + "/setup.exe", package);
    return server_->Url("/software/579");
  }
  // The script status-child runs as the package (see status-child).
  void ScriptPackage(const std::vector<std::string>& script) {
    // Made ahead and owner-only, so the script can lie beside the package's path before the
    // installer downloads the package there.
    fs::create_directories(WorkDir());
    fs::permissions(WorkDir(), fs::perms::owner_all);
    std::string text;
    for (const std::string& line : script)
      text += line + "\n";
    // status-child reads its script from its own path plus ".script", one command per line.
    test::WriteFile(PackagePath() + ".script", text);
  }
  // Serves status-child as the package, running `script`.
  std::string ServeScriptedPackage(const std::vector<std::string>& script) {
    ScriptPackage(script);
    return Serve(test::PackageFromProgram("status-child"));
  }
  // The fixed work dir below home_, which is also TMPDIR.
  std::string WorkDir() { return home_ / "~KelToriTemp.92482B06FB471E17"; }
  std::string PackagePath() { return WorkDir() + "/__Package_Quorvane.exe"; }
  // The package's arguments in its last run, one per line.
  std::string PackageArgv() { return test::ReadFile(PackagePath() + ".argv"); }

  // The quick folder has a space in its name; installNew false leaves the wizard waiting for a
  // click.
  MainWndSettings Settings(const std::string& url) {
    MainWndSettings settings;
    settings.downloadUrl = platform::Utf8ToWide(url);
    settings.installDir = platform::FromNativePath(QuickFolder());
    settings.installNew = false;
    return settings;
  }
  std::string QuickFolder() { return target_ / "Vael quist"; }

  CMainWnd& Open(MainWndSettings settings) {
    // EXPECT rather than ASSERT, so a creation failure is reported with the window's own reason.
    window_ = std::make_unique<CMainWnd>(std::move(settings));
    hwnd_ = window_->CreateMainWindow();
    EXPECT_NE(hwnd_, nullptr) << platform::WideToUtf8(window_->CreationError());
    platform::headless::RunUntilIdle();
    return *window_;
  }
  // Null when the current skin has no control of that name.
  CControlUI* Control(const wchar_t* name) { return window_->GetManager().FindControl(name); }
  template <typename Kind>
  Kind* ControlAs(const wchar_t* name) {
    return dynamic_cast<Kind*>(Control(name));
  }
  // Clicks a control where the last layout put it; what follows runs until idle (dialogs
  // expected meanwhile are answered).
  void ClickOn(const wchar_t* name) {
    // Asserted visible, because a click at a hidden control's place would reach whatever is drawn
    // there instead.
    CControlUI* control = Control(name);
    ASSERT_NE(control, nullptr) << platform::WideToUtf8(name);
    ASSERT_TRUE(control->IsVisible()) << platform::WideToUtf8(name);
    platform::headless::Click(hwnd_, Centre(*control));
    platform::headless::RunUntilIdle();
  }
  bool IsSelected(const wchar_t* name) {
    auto* option = dynamic_cast<SkinUI::COptionUI*>(Control(name));
    return option != nullptr && option->IsSelected();
  }
  // installPrg's value, which the tests read as a percentage: 100 on the finished page, 0 after a
  // failure.
  int BarValue() { return dynamic_cast<SkinUI::CProgressUI*>(Control(L"installPrg"))->GetValue(); }
  bool WindowGone() { return !platform::IsWindow(hwnd_); }
  bool WaitForPage(int page) {
    // Stops waiting also when the window is gone, and then answers true only if the page reached
    // is the one asked for.
    return RunUntil([&] { return WindowGone() || window_->CurrentPage() == page; }) &&
           window_->CurrentPage() == page;
  }
  bool WaitForDialogs() {
    return RunUntil([&] { return answers_.AllAnswered(); });
  }

  // Closes the window and forgets what it installed, for the next case.
  void ForgetInstallation() {
    // The registry file lives under config, so removing it and the quick folder lets the next case
    // of a loop start with nothing installed.
    window_.reset();
    platform::headless::RunUntilIdle();
    fs::remove_all(home_ / "config");
    fs::remove_all(QuickFolder());
  }
  // The file the installer keeps its installation record in, in INI form.
  std::string Registry() { return test::ReadFile(home_ / "config/KelToriSoft/registry.ini"); }
  // A recorded earlier installation in `folder`, whose uninstaller is status-child.
  void RecordInstallation(const std::string& folder, const std::string& uninstallerScript) {
    // Writes the record with InstallPath and UnInstallEp quoted under the product's key, and puts
    // status-child as uninst.exe with its script beside it.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::create_symlink(test::BinPath("status-child"), folder + "/uninst.exe");
    test::WriteFile(folder + "/uninst.exe.script", uninstallerScript);
    fs::create_directories(home_ / "config/KelToriSoft");
    test::WriteFile(home_ / "config/KelToriSoft/registry.ini",
                    "[Software\\KelToriSoft\\Quorvane]\nInstallPath=\"" + folder +
                        "\"\nUnInstallEp=\"" + folder + "/uninst.exe\"\n");
  }

  // A copy of status-child at `path` that runs `script` when started.
  static void ScriptedProgram(const std::string& path, const std::string& script) {
    // A real copy, overwriting one left by an earlier case, with its script beside it.
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(test::BinPath("status-child"), path, fs::copy_options::overwrite_existing);
    test::WriteFile(path + ".script", script);
  }
  // Serves a package address whose file is not there (yet): downloads fail.
  std::string ServeMissingPackage(const std::string& package) {
    // The served file is renamed away, so requests for it fail until PutPackageBack renames it
    // back; missingPackage_ remembers its place.
    const std::string url = Serve(package);
    const std::string file = server_->DocRoot() + "/pkg/" + test::Md5Hex(package) + "/setup.exe";
    fs::rename(file, file + ".away");
    missingPackage_ = file;
    return url;
  }
  void PutPackageBack() { fs::rename(missingPackage_ + ".away", missingPackage_); }
  std::string missingPackage_;

  // Members go in reverse order: the window first, then the answerer, the server and the
  // environment, the folders last.
  test::TempDir home_;
  test::TempDir target_;
  std::vector<std::unique_ptr<test::ScopedEnv>> env_;
  std::unique_ptr<test::NginxServer> server_;
  DialogAnswerer answers_;
  // Declared after answers_, so the window is destroyed before the answerer stops.
  std::unique_ptr<CMainWnd> window_;
  HWND hwnd_ = nullptr;
};

TEST_F(MainWindow, QuickInstallEndsOnTheFinishedPageWithTheInstallationRecorded) {
  // The demo package installs for real: its files land in the quick folder and the install path is
  // recorded.
  const std::string url = Serve(test::PackageFromProgram("demo-package"));
  CMainWnd& window = Open(Settings(url));
  EXPECT_EQ(window.CurrentPage(), 0);
  EXPECT_EQ(platform::WideToUtf8(Control(L"installDirEdit")->GetText()), QuickFolder());
  ClickOn(L"defaultInstallBtn");
  ASSERT_TRUE(WaitForPage(2));
  // On the installing page (2) the title group with the close button is hidden.
  EXPECT_FALSE(Control(L"titleGrpCtn")->IsVisible()) << "no closing while installing";
  ASSERT_TRUE(WaitForPage(3));
  // The finished page (3) shows a full bar.
  EXPECT_EQ(BarValue(), 100);
  EXPECT_TRUE(Control(L"titleGrpCtn")->IsVisible());
  for (const char* file : {"Quorvane.exe", "uninst.exe", "set.ini"})
    EXPECT_TRUE(fs::exists(fs::path(QuickFolder()) / file)) << file;
  EXPECT_NE(Registry().find("InstallPath=\"" + QuickFolder() + "\""), std::string::npos)
      << Registry();
  // The finished page closes at once, without asking.
  ClickOn(L"closebtn");
  EXPECT_TRUE(RunUntil([&] { return WindowGone(); }));
}

TEST_F(MainWindow, CustomFolderGetsAFolderOfItsOwnAndTheChosenShortcuts) {
  // The script reports half progress and then success.
  const std::string url = ServeScriptedPackage({"write Progress=0.5\\n", "write State=Success\\n"});
  MainWndSettings settings = Settings(url);
  settings.pipeline.packageSwitches = L"-extra=1";
  CMainWnd& window = Open(std::move(settings));
  ClickOn(L"customeBtn");
  ASSERT_EQ(window.CurrentPage(), 1);
  EXPECT_TRUE(Control(L"backBtn")->IsVisible());
  const std::string chosen = target_ / "My Apps";
  Control(L"installDirEdit")->SetText(platform::FromNativePath(chosen));
  // The box starts selected, so one click clears it.
  ClickOn(L"createDSCb");  // no desktop shortcut
  ASSERT_FALSE(IsSelected(L"createDSCb"));
  ClickOn(L"customeInstallBtn");
  ASSERT_TRUE(WaitForPage(3));
  const std::string argv = PackageArgv();
  EXPECT_NE(argv.find("-dsc=false"), std::string::npos) << argv;
  EXPECT_NE(argv.find("-ssc=true"), std::string::npos) << argv;
  // A custom folder gets a Quorvane folder inside it, unlike the proposed quick folder.
  EXPECT_NE(argv.find("-instdir=" + chosen + "/Quorvane"), std::string::npos) << argv;
  // Newlines on both sides make the extra switch one whole argument of its own.
  EXPECT_NE(argv.find("\n-extra=1\n"), std::string::npos) << "the switches handed down";
  EXPECT_TRUE(fs::is_directory(chosen + "/Quorvane"));
  EXPECT_NE(Registry().find("InstallPath=\"" + chosen + "/Quorvane\""), std::string::npos);
}

// Everything without the pointer: the install button has the focus from the start, Tab
// goes round the page's controls in the skin's order, Enter and Space press, and the
// folder is typed into its field.
TEST_F(MainWindow, TheKeyboardAloneInstallsIntoATypedFolder) {
  const std::string url = ServeScriptedPackage({"write State=Success\\n"});
  CMainWnd& window = Open(Settings(url));
  const auto focus = [&] {
    CControlUI* control = window.GetManager().GetFocus();
    return control != nullptr ? platform::WideToUtf8(control->GetName()) : "(none)";
  };
  const auto press = [&](uint32_t key) {
    platform::headless::PressKey(hwnd_, key);
    platform::headless::RunUntilIdle();
  };
  // Tab (at least once) until `name` has the focus; the names passed on the way, `name` last.
  const auto tabTo = [&](const std::string& name) {
    // Stops after 12 presses, so a round that never reaches name ends with a failure instead of
    // looping for ever.
    std::vector<std::string> passed;
    do {
      press(platform::kVkTab);
      passed.push_back(focus());
    } while (focus() != name && passed.size() < 12);
    EXPECT_EQ(focus(), name);
    return passed;
  };
  // The install button has the focus at once, and the focus mark shows only after a key.
  EXPECT_EQ(focus(), "defaultInstallBtn");
  EXPECT_FALSE(window.GetManager().IsFocusMarkShown()) << "no mark before a key";
  // Round the quick page once: the hidden agreement group is passed over.
  EXPECT_EQ(tabTo("defaultInstallBtn"),
            (std::vector<std::string>{"languageCombo", "customeBtn", "minbtn", "closebtn",
                                      "defaultInstallBtn"}))
      << "the window opened with the focus elsewhere";
  EXPECT_TRUE(window.GetManager().IsFocusMarkShown());
  // From the install button the next stops are the language box and the custom button.
  EXPECT_EQ(tabTo("customeBtn"), (std::vector<std::string>{"languageCombo", "customeBtn"}));
  press(platform::kVkReturn);
  ASSERT_EQ(window.CurrentPage(), 1);
  // The custom page puts the focus on its own install button.
  EXPECT_EQ(focus(), "customeInstallBtn");

  EXPECT_EQ(tabTo("installDirEdit"),
            (std::vector<std::string>{"backBtn", "minbtn", "closebtn", "installDirEdit"}));
  const std::string typed = target_ / "Keyed Apps";
  // Ctrl+A selects the proposed folder, so the typed text replaces it.
  platform::headless::KeyDown(hwnd_, platform::kVkControl);
  platform::headless::PressKey(hwnd_, 'A');
  platform::headless::KeyUp(hwnd_, platform::kVkControl);
  platform::headless::TypeText(hwnd_, platform::Utf8ToWide(typed));
  platform::headless::RunUntilIdle();
  EXPECT_EQ(platform::WideToUtf8(Control(L"installDirEdit")->GetText()), typed);
  // Tab from the field passes the change-folder button before the check box.
  EXPECT_EQ(tabTo("createDSCb"), (std::vector<std::string>{"chDirBtn", "createDSCb"}));
  press(platform::kVkSpace);  // no desktop shortcut
  EXPECT_FALSE(IsSelected(L"createDSCb"));
  EXPECT_EQ(tabTo("customeInstallBtn"),
            (std::vector<std::string>{"createQSCb", "customeInstallBtn"}));
  press(platform::kVkReturn);
  ASSERT_TRUE(WaitForPage(3));
  const std::string argv = PackageArgv();
  EXPECT_NE(argv.find("-instdir=" + typed + "/Quorvane"), std::string::npos) << argv;
  EXPECT_NE(argv.find("-dsc=false"), std::string::npos) << argv;
  EXPECT_NE(argv.find("-ssc=true"), std::string::npos) << argv;

  // The finished page's button has the focus: Enter leaves.
  EXPECT_EQ(focus(), "openProduceBtn");
  press(platform::kVkReturn);
  EXPECT_TRUE(RunUntil([&] { return WindowGone(); }));
}

// Escape belongs to what is open: the language list closes, the window stays.
TEST_F(MainWindow, EscapeClosesTheLanguageListAndNeverTheWindow) {
  // Port 1 on loopback; the address is never fetched, since nothing is installed.
  Open(Settings("http://127.0.0.1:1/unused"));
  auto* combo = ControlAs<SkinUI::CComboUI>(L"languageCombo");
  ASSERT_NE(combo, nullptr);
  const int chosen = combo->GetCurSel();
  platform::headless::PressKey(hwnd_, platform::kVkTab);
  platform::headless::RunUntilIdle();
  ASSERT_EQ(window_->GetManager().GetFocus(), combo);
  // Alt+Down opens the focused combo's list.
  platform::headless::KeyDown(hwnd_, platform::kVkMenu);
  platform::headless::PressKey(hwnd_, platform::kVkDown);
  platform::headless::KeyUp(hwnd_, platform::kVkMenu);
  platform::headless::RunUntilIdle();
  ASSERT_TRUE(combo->IsDropped());
  // The first Escape closes the list and keeps the choice; the second, with no list open, must
  // leave the window alone.
  platform::headless::PressKey(hwnd_, platform::kVkEscape);
  platform::headless::RunUntilIdle();
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_EQ(combo->GetCurSel(), chosen);
  platform::headless::PressKey(hwnd_, platform::kVkEscape);
  platform::headless::RunUntilIdle();
  EXPECT_FALSE(WindowGone());
}

TEST_F(MainWindow, BackFromTheCustomPageAndTheProposedFolderUsedAsItStands) {
  const std::string url = ServeScriptedPackage({"write State=Success\\n"});
  CMainWnd& window = Open(Settings(url));
  ClickOn(L"customeBtn");
  ClickOn(L"backBtn");
  EXPECT_EQ(window.CurrentPage(), 0);
  EXPECT_FALSE(Control(L"backBtn")->IsVisible());
  ClickOn(L"customeBtn");
  ClickOn(L"customeInstallBtn");  // the proposed folder, unchanged
  ASSERT_TRUE(WaitForPage(3));
  // The newline ends the argument there: the proposed folder is used without a Quorvane folder
  // added.
  EXPECT_NE(PackageArgv().find("-instdir=" + QuickFolder() + "\n"), std::string::npos)
      << PackageArgv();
}

// Looks at a window from messages posted to a window of its own, every few milliseconds:
// they are handled only while some message loop runs. The first time the window is found
// disabled, `release` is created.
class DisabledWindowProbe : public platform::WindowProcedure {
 public:
  // The reminder starts with the probe; the release file is written only the first time the
  // watched window is found disabled, from inside whatever loop handles the probe.
  DisabledWindowProbe(HWND watched, std::string release)
      : watched_(watched), release_(std::move(release)) {
    platform::WindowOptions options;
    options.rect = {0, 0, 10, 10};
    window_ = platform::CreateWindow(this, options);
    reminder_ = std::thread([this, window = window_] {
      while (active_) {
        platform::PostMessage(window, kProbe, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  // The thread is joined before the window it posts to is destroyed.
  ~DisabledWindowProbe() override {
    active_ = false;
    reminder_.join();
    platform::DestroyWindow(window_);
  }
  bool SawDisabled() const { return sawDisabled_; }

 private:
  static constexpr uint32_t kProbe = platform::kWmUser + 78;

  intptr_t HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override {
    // Checked only while the watched window still exists; once sawDisabled_ is set, later probes
    // do nothing.
    if (message == kProbe && !sawDisabled_ && platform::IsWindow(watched_) &&
        !platform::IsWindowEnabled(watched_)) {
      sawDisabled_ = true;
      test::WriteFile(release_, "");
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
  }

  HWND watched_;
  std::string release_;
  HWND window_ = nullptr;
  bool sawDisabled_ = false;
  std::atomic<bool> active_{true};
  std::thread reminder_;
};

TEST_F(MainWindow, TheFolderChooserLeavesTheWindowRunningButDisabledUntilItAnswers) {
  const std::string url = ServeScriptedPackage({"write State=Success\\n"});
  // The desktop's chooser stands in: it answers once the window was seen waiting for it (or,
  // when the window never runs meanwhile, after a while regardless).
  const std::string bin = home_ / "bin";
  const std::string release = home_ / "release";
  fs::create_directories(bin);
  // The script waits for the release file for at most 2000 rounds of 10 ms, prints the answer file
  // and exits with the status file's number; PATH puts it first.
  test::WriteFile(bin + "/zenity", "#!/bin/sh\ni=0\nwhile [ ! -e '" + release +
                                       "' ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done\n"
                                       "cat '" +
                                       bin + "/answer'\nexit $(cat '" + bin + "/status')\n");
  fs::permissions(bin + "/zenity", fs::perms::owner_all);
  const test::ScopedEnv path("PATH", bin + ":" + std::getenv("PATH"));

  CMainWnd& window = Open(Settings(url));
  ClickOn(L"customeBtn");
  ASSERT_EQ(window.CurrentPage(), 1);
  const std::string chosen = target_ / "Chosen Folder";
  // The cases run in order on one window: after the first the field holds chosen, and a cancelled
  // or relative answer must leave it unchanged.
  const struct {
    const char* name;
    std::string answer;
    int status;
    std::string expectedText;
  } cases[] = {
      {"chosen", chosen + "\n", 0, chosen},
      {"cancelled", "", 1, chosen},
      {"not a folder", "relative/path\n", 0, chosen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed so each case's chooser waits for its own release.
    fs::remove(release);
    test::WriteFile(bin + "/answer", c.answer);
    test::WriteFile(bin + "/status", std::to_string(c.status));
    {
      // A probe per case; it is destroyed, and its thread joined, before the next case begins.
      DisabledWindowProbe probe(hwnd_, release);
      ClickOn(L"chDirBtn");
      // The window is enabled again once the chooser has answered.
      ASSERT_TRUE(RunUntil([&] { return platform::IsWindowEnabled(hwnd_); }));
      EXPECT_TRUE(probe.SawDisabled()) << "messages were handled while the chooser was open";
    }
    // The focus comes back to the main window after the chooser.
    EXPECT_EQ(platform::GetFocus(), hwnd_);
    EXPECT_EQ(platform::WideToUtf8(Control(L"installDirEdit")->GetText()), c.expectedText);
  }
  ClickOn(L"customeInstallBtn");
  ASSERT_TRUE(WaitForPage(3));
  EXPECT_NE(PackageArgv().find("-instdir=" + chosen + "/Quorvane\n"), std::string::npos)
      << PackageArgv();
}

// Puts the calling thread, and the threads and programs it starts from then on, into a
// network namespace of its own (only a loopback that is down), and back when it goes.
class IsolatedNetwork {
 public:
  // Keeps a handle to the thread's current network namespace so the destructor can return to it; a
  // failed open gives -1 and nothing is entered.
  IsolatedNetwork() : original_(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
    // Entering needs the right to make namespaces; without it Entered is false and the test skips.
    entered_ = original_ >= 0 && unshare(CLONE_NEWNET) == 0;
  }
  ~IsolatedNetwork() {
    if (entered_) {
      // Returns the thread to the namespace it had, so later tests reach the local servers again.
      EXPECT_EQ(setns(original_, CLONE_NEWNET), 0);
    }
    if (original_ >= 0)
      close(original_);
  }
  IsolatedNetwork(const IsolatedNetwork&) = delete;
  IsolatedNetwork& operator=(const IsolatedNetwork&) = delete;
  bool Entered() const { return entered_; }

 private:
  int original_;
  bool entered_ = false;
};

TEST_F(MainWindow, WithTheNetworkCheckAUsableNetworkLetsTheInstallGoOn) {
  // Skipped when the installer's own network check reports this machine's network as unusable,
  // since the install would then stop.
  if ((Utils::CheckNetwork() >> 16) != 0)
    GTEST_SKIP() << "this machine's network counts as unusable";
  const std::string url = ServeScriptedPackage({"write State=Success\\n"});
  MainWndSettings settings = Settings(url);
  // isCheckNet makes the window check the network before it installs.
  settings.isCheckNet = true;
  Open(std::move(settings));
  ClickOn(L"defaultInstallBtn");
  ASSERT_TRUE(WaitForPage(3));
  EXPECT_NE(PackageArgv().find("-instdir=" + QuickFolder() + "\n"), std::string::npos)
      << PackageArgv();
}

TEST_F(MainWindow, WithTheNetworkCheckNoNetworkSaysSoAndThePageStays) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a network namespace of its own needs root";
  const std::string url = ServeScriptedPackage({"write State=Success\\n"});
  MainWndSettings settings = Settings(url);
  settings.isCheckNet = true;
  CMainWnd& window = Open(std::move(settings));
  // The custom page is opened before the network goes away.
  ClickOn(L"customeBtn");
  {
    // Only inside this block do the test thread and what it starts see no network; the server
    // stays in the original namespace.
    IsolatedNetwork isolated;
    if (!isolated.Entered())
      GTEST_SKIP() << "no network namespace could be made";
    answers_.Expect(
        {{kMessage, L"closebtn", L"当前网络环境较差，请在网络通畅时进行安装", kTipCaption}});
    ClickOn(L"customeInstallBtn");
    ASSERT_TRUE(WaitForDialogs());
  }
  // Back in the original namespace the page must still be the custom one and its button usable
  // again.
  platform::headless::RunUntilIdle();
  EXPECT_EQ(window.CurrentPage(), 1);
  EXPECT_TRUE(Control(L"customeInstallBtn")->IsEnabled());
  // The package never ran, so status-child wrote no argument file.
  EXPECT_FALSE(fs::exists(PackagePath() + ".argv")) << "no package ran";
}

TEST_F(MainWindow, TheDownloaderStartIsReportedOnceHoweverOftenItIsAnnounced) {
  test::Collector collector;
  InstallerSettings& installerSettings = InstallerSettings::Instance();
  // The real settings are kept aside and restored after analytics is shut down, so later tests do
  // not report to this collector.
  const InstallerSettings saved = installerSettings;
  installerSettings.AnalyticsServerUrl = platform::Utf8ToWide(collector.Url());
  installerSettings.IsEnableAppAnalytics = true;
  initInstallerAnalytics(installerSettings.Analytics());

  const std::string url = ServeScriptedPackage({"write State=Success\\n"});
  Open(Settings(url));
  // Announced twice before the install and once after it.
  for (int i = 0; i < 2; ++i)
    platform::SendMessage(hwnd_, WM_DOWNLOADER_STARTED, 0, 0);
  ClickOn(L"defaultInstallBtn");
  ASSERT_TRUE(WaitForPage(3));
  platform::SendMessage(hwnd_, WM_DOWNLOADER_STARTED, 0, 0);
  window_.reset();
  shutdownInstallerAnalytics();
  installerSettings = saved;

  std::vector<std::string> tasks;
  // Only task events count; their names are read from the properties.
  for (const Json::Value& record : collector.Records()) {
    if (record["event"].asString() == "KtEventTask")
      tasks.push_back(record["properties"]["kt_task_name"].asString());
  }
  // The downloader's start is reported once in all, and before the task of the download itself.
  EXPECT_EQ(std::count(tasks.begin(), tasks.end(), "下载器启动"), 1);
  const auto started = std::find(tasks.begin(), tasks.end(), "下载器启动");
  const auto downloading = std::find(tasks.begin(), tasks.end(), "开始下载大包");
  EXPECT_TRUE(started < downloading) << "announced before the download started";
}

TEST_F(MainWindow, WithoutTheAgreementTheTipShowsAndNothingStarts) {
  const std::string url = ServeScriptedPackage({"write State=Success\\n"});
  CMainWnd& window = Open(Settings(url));
  // The tip is hidden until an install is refused.
  EXPECT_FALSE(Control(L"tipLbl")->IsVisible());
  // The agreement's check box sits in a hidden part of the shipped skin.
  dynamic_cast<SkinUI::COptionUI*>(Control(L"treatyCb"))->Selected(false, true);
  platform::headless::RunUntilIdle();
  // The agreement link follows the check box's state.
  EXPECT_FALSE(IsSelected(L"treatyBtn")) << "the link follows the check box";
  // Without the agreement the custom button is disabled too.
  EXPECT_FALSE(Control(L"customeBtn")->IsEnabled());
  ClickOn(L"defaultInstallBtn");
  platform::headless::RunUntilIdle();
  EXPECT_TRUE(Control(L"tipLbl")->IsVisible());
  EXPECT_EQ(window.CurrentPage(), 0);
  // Nothing was made in the quick folder.
  EXPECT_FALSE(fs::exists(QuickFolder()));
  dynamic_cast<SkinUI::COptionUI*>(Control(L"treatyCb"))->Selected(true, true);
  platform::headless::RunUntilIdle();
  EXPECT_FALSE(Control(L"tipLbl")->IsVisible());
  EXPECT_TRUE(Control(L"customeBtn")->IsEnabled());
}

TEST_F(MainWindow, AnInvalidFolderIsRefusedAndTheButtonWorksAgain) {
  const std::string url = ServeScriptedPackage({"write State=Success\\n"});
  const std::string file = target_ / "a file";
  test::WriteFile(file, "");
  const std::string shared = target_ / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all);  // 0777, not sticky: anyone may rename inside
  const struct {
    std::string folder;
    const char* what;
  } cases[] = {
      {target_ / std::string(260, 'x'), "too long"},
      {file + "/below", "below a file"},
      {shared + "/app", "in a folder anyone can change"},
      {"relative/app", "not an absolute path"},
  };
  CMainWnd& window = Open(Settings(url));
  ClickOn(L"customeBtn");
  for (const auto& c : cases) {
    Control(L"installDirEdit")->SetText(platform::FromNativePath(c.folder));
    // Each case expects the invalid path message, closed with its close button.
    answers_.Expect({{kMessage, L"closebtn", L"无效路径", kTipCaption}});
    ClickOn(L"customeInstallBtn");
    EXPECT_TRUE(WaitForDialogs()) << c.what;
    platform::headless::RunUntilIdle();
    // The page stays and the install button is enabled again after each refusal.
    EXPECT_EQ(window.CurrentPage(), 1) << c.what;
    EXPECT_TRUE(Control(L"customeInstallBtn")->IsEnabled()) << c.what;
  }
  EXPECT_FALSE(fs::exists(shared + "/app/Quorvane")) << "nothing is made where others write";
  EXPECT_FALSE(fs::exists(PackageArgv().empty() ? "" : PackagePath() + ".argv"));
}

TEST_F(MainWindow, TooLittleFreeSpaceIsRefused) {
  const std::string url = ServeScriptedPackage({"write State=Success\\n"});
  test::TempDir small;
  // A 1 MiB tmpfs needs the right to mount; without it the test is skipped.
  if (mount("tmpfs", small.Path().c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  struct Unmount {
    std::string path;
    // Detached when the test body ends, also after a failed assertion; MNT_DETACH lets the mount
    // go while something still uses it.
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{small.Path()};
  MainWndSettings settings = Settings(url);
  settings.installDir = platform::FromNativePath(small / "Vaelquist");
  CMainWnd& window = Open(std::move(settings));
  // The text expected is whatever LowDiskSpaceText gives in the loaded language.
  answers_.Expect({{kMessage, L"closebtn", interface_language::LowDiskSpaceText(), kTipCaption}});
  ClickOn(L"defaultInstallBtn");
  EXPECT_TRUE(WaitForDialogs());
  platform::headless::RunUntilIdle();
  EXPECT_EQ(window.CurrentPage(), 0);
  EXPECT_TRUE(Control(L"customeInstallBtn")->IsEnabled());
}

TEST_F(MainWindow, AFailedDownloadAsksAndEachAnswerDoesItsPart) {
  // Four answers to the network tip: only "later" with an earlier installation ends the installer;
  // every other case stays on page 0.
  const struct {
    const wchar_t* answer;
    bool existingInstallation;
    bool closes;
    const char* what;
  } cases[] = {
      {L"cancelBtn", false, false, "later: nothing to go back to, the wizard stays"},
      {L"closebtn", false, false, "closed: the wizard stays"},
      {L"cancelBtn", true, true, "later, with an installation to keep using: the installer ends"},
      {L"closebtn", true, false, "closed, with an installation: the wizard stays"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string url = ServeMissingPackage(test::PackageFromProgram("status-child"));
    MainWndSettings settings = Settings(url);
    if (c.existingInstallation) {
      RecordInstallation(QuickFolder(), "");
      // With an earlier installation and installNew the install starts at once, without a click.
      settings.installNew = true;  // updated without asking
    }
    // Expected before Open, since with an earlier installation the tip can come while the window
    // opens.
    answers_.Expect({{kNetworkTip, c.answer}});
    CMainWnd& window = Open(std::move(settings));
    if (!c.existingInstallation)
      ClickOn(L"defaultInstallBtn");
    ASSERT_TRUE(WaitForDialogs());
    EXPECT_TRUE(RunUntil([&] { return WindowGone() == c.closes && window.CurrentPage() == 0; }))
        << "page " << window.CurrentPage();
    ForgetInstallation();
  }
}

// A download refused for want of trust says so in words and names the server; there is no
// retry to offer, as it would meet the same certificates.
TEST_F(MainWindow, ARefusedCertificateIsToldInWords) {
  const struct {
    const char* what;
    std::optional<std::string> bundle;  // SSL_CERT_FILE
    std::wstring text;
  } cases[] = {
      {"the system's store lacks the server's authority", std::nullopt,
       L"无法验证下载服务器 127.0.0.1 的证书"},
      {"the one store named cannot be read", home_ / "missing.pem",
       L"系统中没有受信任的证书，无法验证下载服务器 127.0.0.1"},
  };
  const std::string package = test::PackageFromProgram("status-child");
  const std::string md5 = test::Md5Hex(package);
  // A TLS server whose certificate the system's store does not vouch for.
  server_ = std::make_unique<test::NginxServer>(test::NginxServer::Options{.tls = true});
  server_->AddFile("/pkg/" + md5 + "/setup.exe", package);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only SSL_CERT_FILE decides which store is read: the other two are unset, and the first case
    // unsets it as well.
    test::ScopedEnv curlBundle("CURL_CA_BUNDLE", std::nullopt);
    test::ScopedEnv folder("SSL_CERT_DIR", std::nullopt);
    test::ScopedEnv bundle("SSL_CERT_FILE", c.bundle);
    CMainWnd& window = Open(Settings(server_->Url("/pkg/" + md5 + "/setup.exe")));
    answers_.Expect({{kMessage, L"closebtn", c.text, kTipCaption}});
    ClickOn(L"defaultInstallBtn");
    ASSERT_TRUE(WaitForDialogs());
    EXPECT_TRUE(RunUntil([&] { return window.CurrentPage() == 0; }))
        << "page " << window.CurrentPage();
    EXPECT_FALSE(WindowGone());
    // Nothing was downloaded.
    EXPECT_FALSE(fs::exists(PackagePath())) << "nothing came";
    ForgetInstallation();
  }
}

// A package refused for its publisher's signature is told in words for each reason (an
// unknown key by its id); it never runs, and the window goes back to where it was.
TEST_F(MainWindow, ARefusedSignatureIsToldInWords) {
  test::TempDir keys;
  // Two keys: only the publisher's is trusted, the stranger's signs the second case.
  const test::MinisignKey publisher = test::MakeMinisignKey(keys.Path(), "publisher");
  const test::MinisignKey stranger = test::MakeMinisignKey(keys.Path(), "stranger");
  const std::string package = test::PackageFromProgram("status-child");
  test::WriteFile(keys / "setup.exe", package);
  const struct {
    const char* what;
    std::optional<std::string> signature;
    std::wstring text;
  } cases[] = {
      {"none", std::nullopt, L"安装包缺少发布者签名，已停止安装"},
      {"another key", test::MinisignSign(stranger, keys / "setup.exe"),
       L"安装包由未知密钥（" + platform::Utf8ToWide(stranger.keyId) + L"）签名，已停止安装"},
      {"not a signature", "untrusted comment: nothing\n", L"安装包的签名文件格式有误，已停止安装"},
  };
  ScriptPackage({"write State=Success\\n"});
  const std::string url = Serve(package);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without a signature file and adds its own, if it has one.
    const std::string signature =
        server_->DocRoot() + "/pkg/" + test::Md5Hex(package) + "/setup.exe.minisig";
    fs::remove(signature);
    if (c.signature)
      server_->AddFile("/pkg/" + test::Md5Hex(package) + "/setup.exe.minisig", *c.signature);
    MainWndSettings settings = Settings(url);
    // Only the publisher's public key is trusted.
    settings.pipeline.publicKeys = platform::Utf8ToWide(publisher.publicKeyLine);
    CMainWnd& window = Open(std::move(settings));
    answers_.Expect({{kMessage, L"closebtn", c.text, kTipCaption}});
    ClickOn(L"defaultInstallBtn");
    ASSERT_TRUE(WaitForDialogs());
    EXPECT_TRUE(RunUntil([&] { return window.CurrentPage() == 0; }))
        << "page " << window.CurrentPage();
    EXPECT_FALSE(fs::exists(PackagePath() + ".argv")) << "the package never ran";
    EXPECT_FALSE(fs::exists(PackagePath()));
    ForgetInstallation();
  }
}

TEST_F(MainWindow, ARetryFromTheCustomPageTakesItsCurrentChoices) {
  ScriptPackage({"write State=Success\\n"});
  const std::string url = ServeMissingPackage(test::PackageFromProgram("status-child"));
  CMainWnd& window = Open(Settings(url));
  ClickOn(L"customeBtn");
  // One click clears the quick-launch box, hence -ssc=false below.
  ClickOn(L"createQSCb");
  // The answer retries; meanwhile the desktop box is cleared too and the package put back, so the
  // retried install must take both boxes' state at the time of the retry.
  answers_.Expect({{kNetworkTip, L"okBtn", std::nullopt, std::nullopt, [&] {
                      // Changed while the dialog is open; the package is there again.
                      dynamic_cast<SkinUI::COptionUI*>(Control(L"createDSCb"))->Selected(false);
                      PutPackageBack();
                    }}});
  ClickOn(L"customeInstallBtn");
  ASSERT_TRUE(WaitForDialogs());
  ASSERT_TRUE(WaitForPage(3));
  const std::string argv = PackageArgv();
  EXPECT_NE(argv.find("-dsc=false"), std::string::npos) << argv;
  EXPECT_NE(argv.find("-ssc=false"), std::string::npos) << argv;
  EXPECT_NE(argv.find("-instdir=" + QuickFolder() + "\n"), std::string::npos) << argv;
  (void)window;
}

TEST_F(MainWindow, AFailedRemovalOfTheEarlierVersionSaysItRunsAndCloses) {
  const std::string url = Serve(test::PackageFromProgram("demo-package"));
  RecordInstallation(QuickFolder(), "");
  fs::create_directories(WorkDir());
  fs::permissions(WorkDir(), fs::perms::owner_all);
  // The earlier version's uninstaller runs as a copy in the work dir, and this copy's script
  // reports an error.
  test::WriteFile(WorkDir() + "/Quorvane_un_asa.exe.script", "write Error=still in use\\n\n");
  MainWndSettings settings = Settings(url);
  settings.installNew = true;
  // A failed removal shows the same notice as a running product, and then the window closes.
  answers_.Expect({{kNotice, L"closebtn", kProductRunning, kTipCaption}});
  Open(std::move(settings));
  ASSERT_TRUE(WaitForDialogs());
  EXPECT_TRUE(RunUntil([&] { return WindowGone(); }));
  EXPECT_EQ(window_->CurrentPage(), 0);
  EXPECT_FALSE(fs::exists(QuickFolder() + "/Quorvane.exe")) << "nothing was installed";
}

TEST_F(MainWindow, AFailedPackageSaysWhyAndTheBarStartsOverFromSeventy) {
  const std::string url = ServeScriptedPackage({"write Progress=0.5\\n", "write State=Fail\\n"});
  Open(Settings(url));
  // Read inside meanwhile, while the message is still open.
  int barWhileAsked = -1;
  answers_.Expect({{kMessage, L"closebtn", L"安装包安装失败", kTipCaption,
                    [&] { barWhileAsked = BarValue(); }}});
  ClickOn(L"defaultInstallBtn");
  ASSERT_TRUE(WaitForDialogs());
  ASSERT_TRUE(WaitForPage(0));
  // At 70 or above while the message is open, back to 0 once it is closed.
  EXPECT_GE(barWhileAsked, 70) << "the bar goes back once the message is read";
  EXPECT_EQ(BarValue(), 0);
  EXPECT_EQ(Control(L"progressLb")->GetText(), L"正在安装中:0%，请稍候...");
}

TEST_F(MainWindow, APackageFailingAfterTheRemovalSaysVaelquistIsGone) {
  const std::string url = ServeScriptedPackage({"write State=Fail\\n"});
  RecordInstallation(QuickFolder(), "");
  // The earlier version's uninstaller removes it and says so.
  test::WriteFile(WorkDir() + "/Quorvane_un_asa.exe.script",
                  "touch " + QuickFolder() + "/removed\nwrite State=Success\\n\n");
  // Only the copy's script in the work dir is left to run.
  fs::remove(QuickFolder() + "/uninst.exe.script");
  MainWndSettings settings = Settings(url);
  settings.installNew = true;
  answers_.Expect(
      {{kMessage, L"closebtn", L"安装包安装失败\r\n原有版本已被卸载，Vaelquist目前未安装在此电脑上",
        kTipCaption}});
  Open(std::move(settings));
  ASSERT_TRUE(WaitForDialogs());
  ASSERT_TRUE(WaitForPage(0));
  EXPECT_TRUE(fs::exists(QuickFolder() + "/removed"));
}

TEST_F(MainWindow, APackageMessageIsShownWhileTheInstallGoesOn) {
  const std::string url = ServeScriptedPackage(
      {"write Message=请关闭浏览器后继续\\n", "write Progress=0.5\\n", "write State=Success\\n"});
  CMainWnd& window = Open(Settings(url));
  // A package message shows in a notice with a caption of its own, and the install still reaches
  // the finished page.
  answers_.Expect({{kNotice, L"closebtn", L"请关闭浏览器后继续", L"消息"}});
  ClickOn(L"defaultInstallBtn");
  ASSERT_TRUE(WaitForDialogs());
  ASSERT_TRUE(WaitForPage(3));
  (void)window;
}

TEST_F(MainWindow, TheProductStartsWhenThePackageAsks) {
  const struct {
    const char* style;
    bool startedWhenInstalled;
    bool startedOnLeaving;
  } cases[] = {
      {"NonStartup", false, false},
      {"AutoStartup", true, true},
      {"UserStartup", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    // One product folder per style, so no case sees another's argument file.
    const std::string product = target_ / (std::string("product ") + c.style) + "/run";
    ScriptedProgram(product, "");
    const std::string url = ServeScriptedPackage(
        {"write ExePath=" + product + "\\n", std::string("write StartupStyle=") + c.style + "\\n",
         "write State=Success\\n"});
    Open(Settings(url));
    ClickOn(L"defaultInstallBtn");
    ASSERT_TRUE(WaitForPage(3));
    // status-child writes its arguments next to itself when started, so this file shows the
    // product ran.
    const std::string started = product + ".argv";
    if (c.startedWhenInstalled)
      EXPECT_TRUE(RunUntil([&] { return fs::exists(started); }));
    else
      EXPECT_FALSE(fs::exists(started));
    // Leaving through the open button starts the product for the auto and the user styles.
    ClickOn(L"openProduceBtn");
    EXPECT_TRUE(RunUntil([&] { return WindowGone(); }));
    if (c.startedOnLeaving)
      EXPECT_TRUE(RunUntil([&] { return fs::exists(started); }));
    else
      EXPECT_FALSE(fs::exists(started));
    ForgetInstallation();
  }
}

TEST_F(MainWindow, AfterTheInstallTheWindowComesForwardAndClosesWhenThePackageSays) {
  const struct {
    unsigned topShow;
    unsigned autoClose;
  } cases[] = {{3000, 5000}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topShow);
    std::vector<std::string> script = {
        "write TopShowDetention=" + std::to_string(c.topShow) + "\\n", "write State=Success\\n"};
    if (c.autoClose != 0)
      script.insert(script.begin(),
                    "write FinsihCloseDetention=" + std::to_string(c.autoClose) + "\\n");
    Open(Settings(ServeScriptedPackage(script)));
    ClickOn(L"defaultInstallBtn");
    ASSERT_TRUE(WaitForPage(3));
    platform::SetFocus(nullptr);  // the user went elsewhere
    // Time advances by hand: at 2999 ms nothing happened, at 3000 the window takes the focus back
    // when TopShowDetention is 3000; 1999 ms more make 4999, and the last 1 ms reaches the close
    // delay of 5000.
    platform::headless::AdvanceTime(2999);
    EXPECT_EQ(platform::GetFocus(), nullptr);
    platform::headless::AdvanceTime(1);
    EXPECT_EQ(platform::GetFocus(), c.topShow != 0 ? hwnd_ : nullptr);
    platform::headless::AdvanceTime(1999);
    EXPECT_FALSE(WindowGone());
    platform::headless::AdvanceTime(1);
    EXPECT_EQ(WindowGone(), c.autoClose != 0);
    ForgetInstallation();
  }
}

// Under the bar, a reader sees how far the download has come, how fast it goes and how long
// it will take, in the window's language; then that the package installs.
TEST_F(MainWindow, TheLineUnderTheBarTellsBytesSpeedTimeLeftThenTheInstall) {
  // German texts and German number format for the line under the bar.
  test::ScopedEnv locale("LANG", "de_DE.UTF-8");
  // The package pauses 1.5 s before and after its half progress, so the installing text stays long
  // enough to be seen.
  ScriptPackage({"sleep 1500", "write Progress=0.5\\n", "sleep 1500", "write State=Success\\n"});
  const std::string package = test::PackageFromProgram("status-child");
  // limit_rate of an eighth of the package's size per second makes the download take about eight
  // seconds.
  const std::string md5 = test::Md5Hex(package);
  // Trickled out over several seconds, so the speed is measured and shown.
  server_ = std::make_unique<test::NginxServer>(
      test::NginxServer::Options{.locations = "location = /software/579 { return 302 /pkg/" + md5 +
                                              "/setup.exe; }\nlocation /pkg/ { limit_rate " +
                                              std::to_string(package.size() / 8) + "; }"});
  server_->AddFile("/pkg/" + md5 + "/setup.exe", package);
  Open(Settings(server_->Url("/software/579")));
  CControlUI* line = Control(L"progressDetailLb");
  ASSERT_NE(line, nullptr);
  ClickOn(L"defaultInstallBtn");

  std::vector<std::string> seen;
  // Records each change of the line, not each run, until the finished page.
  ASSERT_TRUE(RunUntil([&] {
    const std::string text = platform::WideToUtf8(line->GetText());
    if (seen.empty() || seen.back() != text)
      seen.push_back(text);
    return WindowGone() || window_->CurrentPage() == 3;
  }));
  std::string all;
  for (const std::string& text : seen)
    all += "\n  \"" + text + "\"";
  // German figures: decimal commas, "von", middle dots between the parts, then seconds or minutes
  // left; "3,1 MB von 12,4 MB · 1,5 MB/s · Noch etwa 6 Sek." fits.
  const std::regex figures(R"(\d+,\d MB von \d+,\d MB)"
                           " \u00B7 "
                           R"(\d+,\d MB/s)"
                           " \u00B7 "
                           R"(Noch etwa \d+ (Sek\.|Min\.))");
  const auto withFigures = std::find_if(seen.begin(), seen.end(), [&](const std::string& text) {
    return std::regex_match(text, figures);
  });
  EXPECT_NE(withFigures, seen.end()) << "seen:" << all;
  const auto installing = std::find(seen.begin(), seen.end(), "Wird installiert...");
  EXPECT_NE(installing, seen.end()) << "seen:" << all;
  // The figures come before the installing text.
  EXPECT_LT(withFigures, installing) << "seen:" << all;
  // Nothing left behind on the finished page.
  EXPECT_EQ(seen.back(), "") << "seen:" << all;
}

TEST_F(MainWindow, ThePackageSpeaksTheLanguageAskedForElseTheDesktops) {
  // -1 leaves the choice to the desktop's LANG; the C locale gives English; an asked language (9)
  // wins over a German desktop.
  const struct {
    int asked;
    const char* locale;
    const char* packageSwitch;
  } cases[] = {
      {-1, "de_DE.UTF-8", "-inslang=de-DE"},
      {-1, "zh_CN.UTF-8", "-inslang=zh-CN"},
      {-1, "C", "-inslang=en-US"},
      {9, "de_DE.UTF-8", "-inslang=ja-JP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    test::ScopedEnv locale("LANG", c.locale);
    MainWndSettings settings = Settings(ServeScriptedPackage({"write State=Success\\n"}));
    settings.language = c.asked;
    Open(std::move(settings));
    ClickOn(L"defaultInstallBtn");
    ASSERT_TRUE(WaitForPage(3));
    EXPECT_NE(PackageArgv().find(std::string(c.packageSwitch) + "\n"), std::string::npos)
        << PackageArgv();
    ForgetInstallation();
  }
}

TEST_F(MainWindow, AnEarlierInstallationIsOfferedAnUpdateAtStart) {
  const struct {
    const wchar_t* answer;
    bool installs;
    bool opensTheProduct;
  } cases[] = {
      {L"okBtn", true, false},
      {L"cancelBtn", false, true},
      {L"closebtn", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.answer));
    const std::string folder = target_ / "earlier";
    RecordInstallation(folder, "write State=Success\\n");
    ScriptedProgram(folder + "/Quorvane.exe", "");
    const std::string url = ServeScriptedPackage({"write State=Success\\n"});
    test::WriteFile(WorkDir() + "/Quorvane_un_asa.exe.script", "write State=Success\\n\n");
    // The update prompt comes while the window opens, so the answer is expected first.
    answers_.Expect({{kInstalledTip, c.answer}});
    Open(Settings(url));
    ASSERT_TRUE(WaitForDialogs());
    // okBtn installs into the earlier folder; the other answers close the window, and only
    // cancelBtn starts the earlier product.
    if (c.installs) {
      EXPECT_TRUE(WaitForPage(3));
      EXPECT_NE(PackageArgv().find("-instdir=" + folder + "\n"), std::string::npos);
    } else {
      EXPECT_TRUE(RunUntil([&] { return WindowGone(); }));
    }
    if (c.opensTheProduct) {
      EXPECT_TRUE(RunUntil([&] { return fs::exists(folder + "/Quorvane.exe.argv"); }));
      // Waits for the product to exit, since the next case's window would refuse to install while
      // it runs.
      EXPECT_TRUE(NoProductProcessRuns());
    } else {
      EXPECT_FALSE(fs::exists(folder + "/Quorvane.exe.argv"));
    }
    ForgetInstallation();
    // The earlier folder and the package's argument file go too, so the next case starts without
    // them.
    fs::remove_all(folder);
    fs::remove(PackagePath() + ".argv");
  }
}

TEST_F(MainWindow, NothingClosesTheWindowWhileItInstalls) {
  const std::string url =
      ServeScriptedPackage({"write Progress=0.1\\n", "sleep 1500", "write State=Success\\n"});
  CMainWnd& window = Open(Settings(url));
  ClickOn(L"defaultInstallBtn");
  // Over 70 means the package is running.
  ASSERT_TRUE(RunUntil([&] { return BarValue() > 70; }));
  ASSERT_EQ(window.CurrentPage(), 2);
  // Alt+F4 and WM_CLOSE are both ignored on the installing page.
  platform::PostMessage(hwnd_, platform::kWmSysKeyDown, platform::kVkF4, 0);  // Alt+F4
  platform::PostMessage(hwnd_, platform::kWmClose, 1, 0);
  platform::headless::RunUntilIdle();
  EXPECT_FALSE(WindowGone());
  ASSERT_TRUE(WaitForPage(3));
  // On the finished page Alt+F4 closes at once.
  platform::PostMessage(hwnd_, platform::kWmSysKeyDown, platform::kVkF4, 0);
  EXPECT_TRUE(RunUntil([&] { return WindowGone(); }));
}

TEST_F(MainWindow, TheCloseButtonAsksFirstBeforeTheInstall) {
  // The served content is never downloaded in this test.
  Open(Settings(Serve("unused")));
  // Both the close and the cancel button of the exit tip keep the window; only okBtn closes it.
  for (const wchar_t* staying : {L"closebtn", L"cancelBtn"}) {
    answers_.Expect({{kExitTip, staying}});
    ClickOn(L"closebtn");
    ASSERT_TRUE(WaitForDialogs());
    platform::headless::RunUntilIdle();
    EXPECT_FALSE(WindowGone()) << platform::WideToUtf8(staying);
  }
  answers_.Expect({{kExitTip, L"okBtn"}});
  ClickOn(L"closebtn");
  ASSERT_TRUE(WaitForDialogs());
  EXPECT_TRUE(RunUntil([&] { return WindowGone(); }));
}

TEST_F(MainWindow, ARunningProductOrOldUninstallerStopsTheInstall) {
  const struct {
    const char* process;
    bool closes;
  } cases[] = {{"Quorvane.exe", true}, {"Quorvane_un_asa.exe", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.process);
    // A copy named as the product or as the earlier version's uninstaller copy runs for a minute;
    // its .pid file shows it has started.
    const std::string program = target_ / c.process;
    ScriptedProgram(program, "sleep 60000\n");
    test::BackgroundProgram running({program});
    ASSERT_TRUE(RunUntil([&] { return fs::exists(program + ".pid"); }));
    Open(Settings(ServeScriptedPackage({"write State=Success\\n"})));
    answers_.Expect({{kNotice, L"closebtn", kProductRunning, kTipCaption}});
    ClickOn(L"defaultInstallBtn");
    ASSERT_TRUE(WaitForDialogs());
    // The product's notice ends the installer; the uninstaller's leaves the window open.
    EXPECT_TRUE(RunUntil([&] { return WindowGone() == c.closes; }));
    EXPECT_FALSE(fs::exists(QuickFolder())) << "nothing was started";
    ForgetInstallation();
  }
}

TEST_F(MainWindow, ASkinWithoutTheControlsTheWindowNeedsIsRefusedWithTheirNames) {
  SkinUI::ResetSkinResources();
  const std::string archive = test::ReadFile(std::string(QUORVANE_FIXTURES_DIR) + "/incomplete.7z");
  ASSERT_FALSE(archive.empty());
  SkinUI::SetResourceArchive(archive.data(), archive.size());
  window_ = std::make_unique<CMainWnd>(Settings("http://127.0.0.1:1/unused"));
  // Creation fails and CreationError names the missing controls.
  EXPECT_EQ(window_->CreateMainWindow(), nullptr);
  EXPECT_EQ(platform::WideToUtf8(window_->CreationError()),
            "the skin MainWnd.xml lacks the controls progressLb, installPrg");
}

// The language box of the shipped skin: the fourteen languages, each in its own name, in
// the order of the language table.
const std::vector<std::wstring> kLanguageNames = {
    L"English", L"简体中文", L"繁體中文",   L"Bahasa Indonesia", L"Türkçe",
    L"Deutsch", L"Français", L"Español",    L"Português",        L"日本語",
    L"한국어",  L"Polski",   L"Nederlands", L"Italiano"};

TEST_F(MainWindow, TheLanguageBoxListsTheFourteenLanguagesInTheirOwnNames) {
  Open(Settings("http://127.0.0.1:1/unused"));
  auto* combo = ControlAs<SkinUI::CComboUI>(L"languageCombo");
  ASSERT_NE(combo, nullptr);
  // As many items as language codes, in the table's order.
  ASSERT_EQ(combo->GetCount(), static_cast<int>(interface_language::kLanguageCodes.size()));
  for (int i = 0; i < combo->GetCount(); ++i)
    EXPECT_EQ(combo->GetItemAt(i)->GetText(), kLanguageNames[i]) << i;

  // Its list shows all of them at once, readable in rows of their own.
  ClickOn(L"languageCombo");
  ASSERT_TRUE(combo->IsDropped());
  SkinUI::CComboDropWindow* drop = combo->GetDropWindow();
  auto* list = dynamic_cast<SkinUI::CComboListUI*>(drop->GetManager().GetRoot());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 14);
  const platform::Rect shown = platform::GetWindowRect(drop->GetHwnd());
  // The open list is at least as tall as its content, so all fourteen rows show without scrolling,
  // each at least 20 pixels high.
  EXPECT_GE(shown.Height(), list->GetContentHeight()) << "the list scrolls";
  for (int i = 0; i < list->GetCount(); ++i) {
    const CControlUI& row = *list->GetItemAt(i);
    EXPECT_EQ(row.GetText(), kLanguageNames[i]);
    EXPECT_GE(row.GetPos().Height(), 20) << platform::WideToUtf8(kLanguageNames[i]);
  }
  // For looking at: the window and its open list.
  platform::headless::WriteFramePng(hwnd_, ::testing::TempDir() + "/language-box.png");
  platform::headless::WriteFramePng(drop->GetHwnd(), ::testing::TempDir() + "/language-list.png");
  platform::headless::PressKey(hwnd_, platform::kVkEscape);
  platform::headless::RunUntilIdle();
  EXPECT_FALSE(combo->IsDropped());
}

// The shipped skin with a "language.json" of its own: the wording of the buttons and the
// tip in Chinese, German and English; French has none.
class MainWindowShippedLanguages : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    fs::copy(fs::path(QUORVANE_SOURCE_DIR) / "assets/skin", skin_.Path(),
             fs::copy_options::recursive);
    // A language.json with only ids 10 to 14 in zh-CN, de-DE and en-US; French and the other
    // languages have no texts here.
    test::WriteFile(skin_ / "language.json", R"([
      {"id": 10, "zh-CN": "立即安装", "de-DE": "Jetzt installieren", "en-US": "Install now"},
      {"id": 11, "zh-CN": "立即体验", "de-DE": "Vaelquist öffnen", "en-US": "Open Vaelquist"},
      {"id": 12, "zh-CN": "更改目录", "de-DE": "Ändern", "en-US": "Change"},
      {"id": 13, "zh-CN": "返回", "de-DE": "Zurück", "en-US": "Back"},
      {"id": 14, "zh-CN": "请先同意用户协议", "de-DE": "Bitte zuerst zustimmen",
       "en-US": "Please accept first"}
    ])");
    // Packed with 7z's Copy method and silenced output, from inside the copied skin folder so the
    // archive's paths start there.
    const test::ProgramResult packed = test::RunProgram(
        {QUORVANE_7Z, "a", "-t7z", "-m0=Copy", "-bso0", "-bsp0", archive_ / "skin.7z", "."}, {},
        skin_.Path());
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    // Kept as a member for the whole test, since the resource archive is set from these bytes.
    archiveBytes_ = test::ReadFile(archive_ / "skin.7z");
    ASSERT_FALSE(archiveBytes_.empty());
    SkinUI::ResetSkinResources();
    SkinUI::SetResourceArchive(archiveBytes_.data(), archiveBytes_.size());
  }

  SkinUI::CComboUI& Combo() { return *ControlAs<SkinUI::CComboUI>(L"languageCombo"); }
  // The control's text with its tokens replaced by the loaded language's strings.
  static std::wstring Shown(const CControlUI& control) {
    return SkinUI::ApplyLanguageTokens(control.GetText());
  }

  test::TempDir skin_;
  test::TempDir archive_;
  std::string archiveBytes_;
};

// The pixels of a window frame.
struct Pixels {
  explicit Pixels(HWND window) : frame(platform::headless::PresentedFrame(window)) {}
  // The pixel at x, y as RGB, with alpha masked off.
  uint32_t At(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(frame.get()) + y * cairo_image_surface_get_stride(frame.get());
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }
  // Whether the two frames differ inside `area`.
  bool DiffersIn(const Pixels& other, const platform::Rect& area) const {
    // Compares the same area of both frames pixel by pixel; both frames must cover the whole area.
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (At(x, y) != other.At(x, y))
          return true;
    return false;
  }
  // The columns inside `area` (less a margin clear of the face's corners) holding pixels of
  // another colour than the face's fill there: the wording's ink. {0, 0} when there is none.
  std::pair<int, int> InkColumns(const platform::Rect& area) const {
    // The fill is sampled 8 pixels in and 3 down from the area's corner, and the scan keeps these
    // margins on every side; left 0 means none found yet, as any ink column is at least area.left
    // + 8. Ink in columns 120 to 179 gives {120, 180}, a width of 60.
    const uint32_t fill = At(area.left + 8, area.top + 3);
    int left = 0;
    int right = 0;
    for (int y = area.top + 3; y < area.bottom - 3; ++y) {
      for (int x = area.left + 8; x < area.right - 8; ++x) {
        if (At(x, y) == fill)
          continue;
        left = left == 0 ? x : std::min(left, x);
        right = std::max(right, x + 1);
      }
    }
    return {left, right};
  }
  platform::SurfacePtr frame;
};

TEST_F(MainWindowShippedLanguages, TheInstallButtonsShowTheirWordingFromTheLanguageStrings) {
  MainWndSettings settings = Settings("http://127.0.0.1:1/unused");
  // Simplified Chinese at the start.
  settings.language = 1;
  Open(std::move(settings));
  const struct {
    int language;
    const wchar_t* install;  // the install buttons' wording
    const wchar_t* open;     // openProduceBtn's
  } cases[] = {
      {1, L"立即安装", L"立即体验"},
      {5, L"Jetzt installieren", L"Vaelquist öffnen"},
      {6, L"", L""},  // no French wording: the faces are bare
  };
  std::vector<int> inkWidths;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Selecting in the combo applies the language at once.
    Combo().SelectItem(c.language);
    platform::headless::RunUntilIdle();
    for (const wchar_t* name : {L"defaultInstallBtn", L"customeInstallBtn"})
      EXPECT_EQ(Shown(*Control(name)), c.install) << platform::WideToUtf8(name);
    EXPECT_EQ(Shown(*Control(L"openProduceBtn")), c.open);
    // Drawn: the face holds ink only where the wording is.
    const auto [left, right] = Pixels(hwnd_).InkColumns(Control(L"defaultInstallBtn")->GetPos());
    inkWidths.push_back(right - left);
    if (*c.install != L'\0') {
      // Centred, as the wording drawn into the images was.
      const platform::Rect& face = Control(L"defaultInstallBtn")->GetPos();
      // The space left of the ink and the space right of it differ by at most 2 pixels.
      EXPECT_LE(std::abs((left - face.left) - (face.right - right)), 2);
    }
  }
  EXPECT_GT(inkWidths[0], 40) << "the Chinese wording";
  EXPECT_GT(inkWidths[1], inkWidths[0]) << "the German wording is longer";
  // With French there is no wording: only the button's image is drawn, and it holds no ink.
  EXPECT_EQ(inkWidths[2], 0) << "the image itself holds no wording";
}

TEST_F(MainWindowShippedLanguages, ChoosingALanguageAppliesItAtOnceAndRepaints) {
  MainWndSettings settings = Settings("http://127.0.0.1:1/unused");
  settings.language = 1;
  std::vector<int> applied;
  // The callback records each language applied, the opening one included.
  settings.languageApplied = [&applied](int index) { applied.push_back(index); };
  Open(std::move(settings));
  ASSERT_EQ(Combo().GetCurSel(), 1);
  EXPECT_EQ(window_->SelectedLanguageCode(), L"zh-CN");
  EXPECT_EQ(Shown(*Control(L"defaultInstallBtn")), L"立即安装");
  // The frame before the change, for comparing areas after it.
  const Pixels before(hwnd_);

  // Chosen in the list with the pointer, as a user does; nothing moves over the window after.
  ClickOn(L"languageCombo");
  ASSERT_TRUE(Combo().IsDropped());
  SkinUI::CComboDropWindow* drop = Combo().GetDropWindow();
  auto* list = dynamic_cast<SkinUI::CComboListUI*>(drop->GetManager().GetRoot());
  ASSERT_NE(list, nullptr);
  const CControlUI* german = list->GetItemAt(5);
  ASSERT_NE(german, nullptr);
  // Clicked inside the drop window at German's row, index 5.
  platform::headless::Click(drop->GetHwnd(), Centre(*german));
  platform::headless::RunUntilIdle();

  EXPECT_FALSE(Combo().IsDropped());
  EXPECT_EQ(Combo().GetCurSel(), 5);
  EXPECT_EQ(window_->SelectedLanguageCode(), L"de-DE");
  ASSERT_FALSE(applied.empty());
  EXPECT_EQ(applied.back(), 5) << "the settings' language";
  EXPECT_EQ(Shown(*Control(L"defaultInstallBtn")), L"Jetzt installieren");
  const Pixels after(hwnd_);
  EXPECT_TRUE(after.DiffersIn(before, Control(L"defaultInstallBtn")->GetPos()))
      << "the install button is not drawn anew";
  EXPECT_TRUE(after.DiffersIn(before, Control(L"languageCombo")->GetPos()))
      << "the language box is not drawn anew";

  // The back button is fitted to its new wording, its arrow and margins included.
  auto* back = ControlAs<SkinUI::CLabelUI>(L"backBtn");
  SkinUI::CSkinManagerUI& manager = window_->GetManager();
  // The back button's width must be the measured width of its new wording plus its left and right
  // text padding.
  const int wording = SkinUI::CRenderEngine::GetTextSize(manager.GetMeasureContext(), &manager,
                                                         Shown(*back), back->GetFont())
                          .cx;
  EXPECT_EQ(back->GetFixedWidth(),
            wording + back->GetTextPadding().left + back->GetTextPadding().right);
}

// The shipped skin's texts are tokens of its language.json: on a Chinese desktop the window
// shows today's Chinese texts, and a loaded language's texts take their place.
TEST_F(MainWindow, TheShippedSkinShowsTheTextsOfTheLoadedLanguage) {
  // The shipped archive, with its full language file.
  Open(Settings("http://127.0.0.1:1/unused"));
  const struct {
    const wchar_t* control;
    const wchar_t* chinese;
    const wchar_t* german;
  } cases[] = {
      {L"treatyCb", L"已同意", L"Ich akzeptiere die"},
      {L"treatyBtn", L"《用户许可协议》", L"Lizenzvereinbarung"},
      {L"customeBtn", L"自定义安装", L"Anpassen"},
      {L"createDSCb", L"创建桌面快捷方式", L"Desktopverknüpfung erstellen"},
      {L"createQSCb", L"添加到快速启动栏", L"Zur Schnellstartleiste hinzufügen"},
      {L"progressLb", L"正在安装中:0%，请稍候...", L"Installation läuft: 0 %, bitte warten..."},
  };
  auto shown = [&](const wchar_t* name) {
    return SkinUI::ApplyLanguageTokens(Control(name)->GetText());
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(c.control), c.chinese) << platform::WideToUtf8(c.control);
  // Loading German changes what every token resolves to, without reopening the window.
  EXPECT_EQ(interface_language::LoadLanguage(5, L""), 5);
  for (const auto& c : cases)
    EXPECT_EQ(shown(c.control), c.german) << platform::WideToUtf8(c.control);
  EXPECT_EQ(interface_language::LowDiskSpaceText(),
            L"Nicht genügend Speicherplatz. Geben Sie mindestens 1 GB frei und installieren Sie "
            L"dann.");
}

// The test skin with a language row (tests/fixtures/skins/language) in place of the shipped
// one: its texts come from its "language.json".
class MainWindowLanguage : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    // The fixture skin archive replaces the shipped one.
    test::UseLanguageSkinArchive();
    // It lacks some dialogs: a dialog whose skin is missing is not made, rather than ending
    // the test.
    previousHandler_ = SkinUI::WindowImplBase::SetSkinFailureHandler(
        [this](std::wstring_view, std::wstring_view) { ++skinFailures_; });
  }
  void TearDown() override {
    MainWindow::TearDown();
    // The previous handler comes back only after the window is gone.
    SkinUI::WindowImplBase::SetSkinFailureHandler(previousHandler_);
  }
  int SelectedLanguage() {
    return dynamic_cast<SkinUI::CComboUI*>(Control(L"languageCombo"))->GetCurSel();
  }

  SkinUI::WindowImplBase::SkinFailureHandler previousHandler_;
  int skinFailures_ = 0;
};

TEST_F(MainWindowLanguage, TheCommandLineElseTheDesktopChoosesTheLanguage) {
  const struct {
    int asked;
    const char* locale;
    int chosen;
    const wchar_t* languageLabel;  // language string 101
    const char* packageSwitch;
  } cases[] = {
      {5, "zh_CN.UTF-8", 5, L"Sprache:", "-inslang=de-DE"},
      {-1, "de_DE.UTF-8", 5, L"Sprache:", "-inslang=de-DE"},
      {-1, "zh_CN.UTF-8", 1, L"语言：", "-inslang=zh-CN"},
      {-1, "ja_JP.UTF-8", 9, L"言語：", "-inslang=ja-JP"},
  };
  // The command line's language wins over the desktop's; with none asked, LANG decides: German,
  // Chinese or Japanese.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    test::ScopedEnv locale("LANG", c.locale);
    MainWndSettings settings = Settings(ServeScriptedPackage({"write State=Success\\n"}));
    settings.language = c.asked;
    std::vector<int> applied;
    settings.languageApplied = [&applied](int index) { applied.push_back(index); };
    Open(std::move(settings));
    EXPECT_EQ(SelectedLanguage(), c.chosen);
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.back(), c.chosen) << "the settings learn the language";
    EXPECT_EQ(SkinUI::GetLanguageString(101), c.languageLabel);
    ClickOn(L"defaultInstallBtn");
    ASSERT_TRUE(WaitForPage(3));
    EXPECT_NE(PackageArgv().find(c.packageSwitch), std::string::npos) << PackageArgv();
    ForgetInstallation();
  }
}

TEST_F(MainWindowLanguage, AnEarlierInstallationsLanguageComesAfterTheCommandLine) {
  test::ScopedEnv locale("LANG", "de_DE.UTF-8");
  const std::string folder = target_ / "earlier";
  RecordInstallation(folder, "");
  // The earlier installation's recorded language (ja-JP) wins over the German desktop, and an
  // asked language (6) wins over both.
  test::WriteFile(folder + "/config.ini", "[Install]\nLanguage=ja-JP\n");
  const struct {
    int asked;
    int chosen;
    const wchar_t* languageLabel;
  } cases[] = {{-1, 9, L"言語："}, {6, 6, L"Langue :"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const int failuresBefore = skinFailures_;
    MainWndSettings settings = Settings(Serve("unused"));
    settings.language = c.asked;
    // This skin has no prompt to offer the update: its dialog cannot open, which counts as
    // "open the software", and the installer closes.
    Open(std::move(settings));
    EXPECT_TRUE(RunUntil([&] { return WindowGone(); }));
    // One skin failure per case: the missing update prompt.
    EXPECT_EQ(skinFailures_, failuresBefore + 1) << "the prompt";
    EXPECT_EQ(SelectedLanguage(), c.chosen);
    EXPECT_EQ(SkinUI::GetLanguageString(101), c.languageLabel);
  }
}

}  // namespace
