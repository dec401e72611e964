// The installer's wizard window on headless windows, with the shipped skin, driving the real
// install pipeline against a real nginx: the demo package, or status-child as a scripted
// package. Dialogs are answered by clicking their buttons while their modal loop runs.
#include <cairo.h>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/text_encoding.h"
#include "platform/window_system.h"
#include "skin/archive/skin_resources.h"
#include "skin/controls/option.h"
#include "skin/controls/progress.h"
#include "skin/core/control.h"
#include "skin/core/skin_manager.h"
#include "skin/markup/skin_builder.h"
#include "tests/servers/nginx_server.h"
#include "tests/support/lib/scoped_env.h"
#include "tests/support/lib/served_package.h"
#include "tests/test_util.h"
#include "ui/interface_language.h"
#include "ui/main_wnd.h"

namespace {

namespace fs = std::filesystem;
using platform::Point;
using SkinUI::CControlUI;

constexpr auto kPatience = std::chrono::seconds(60);

// Runs this thread's windows until `done` holds; false when it did not within a minute.
bool RunUntil(const std::function<bool()>& done) {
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

Point Centre(const CControlUI& control) {
  const platform::Rect& rc = control.GetPos();
  return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// A dialog skin built and drawn on its own, as the dialog builds it: where its buttons are,
// and what the dialog must look like with a given text and caption.
class DialogReplica : public platform::WindowProcedure {
 public:
  DialogReplica(const std::wstring& skin, const std::optional<std::wstring>& text,
                const std::optional<std::wstring>& caption) {
    platform::WindowOptions options;
    options.rect = {0, 0, 100, 100};
    window_ = platform::CreateWindow(this, options);
    SkinUI::CSkinBuilder builder;
    std::unique_ptr<CControlUI> root = builder.Create(skin, nullptr, &manager_);
    if (!root)
      return;
    manager_.AttachDialog(std::move(root));
    auto setText = [this](const wchar_t* name, const std::optional<std::wstring>& value) {
      if (CControlUI* label = manager_.FindControl(name); label != nullptr && value)
        label->SetText(*value);
    };
    setText(L"textLbl", text);
    setText(L"captionLbl", caption);
    const platform::Size size = platform::GetClientSize(window_);
    image_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy));
    cairo_t* cr = cairo_create(image_.get());
    manager_.Paint(cr, {0, 0, size.cx, size.cy});
    cairo_destroy(cr);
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
    platform::SurfacePtr frame = platform::headless::PresentedFrame(dialog);
    if (frame == nullptr || !Built())
      return false;
    cairo_surface_t* a = frame.get();
    cairo_surface_t* b = image_.get();
    const int width = cairo_image_surface_get_width(a);
    const int height = cairo_image_surface_get_height(a);
    if (width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b))
      return false;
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
  intptr_t HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override {
    if (message == platform::kWmCreate)
      manager_.Init(window);
    intptr_t result = 0;
    if (manager_.MessageHandler(message, wParam, lParam, result))
      return result;
    return platform::DefWindowProc(window, message, wParam, lParam);
  }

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

// Answers the dialogs the window opens, in order. It looks for the next one from a message
// of its own, which comes round in whatever message loop runs, the dialogs' modal loops too.
class DialogAnswerer : public platform::WindowProcedure {
 public:
  DialogAnswerer() = default;
  ~DialogAnswerer() override {
    if (window_ != nullptr)
      platform::DestroyWindow(window_);
  }

  void Expect(std::vector<DialogAnswer> answers) {
    if (window_ == nullptr) {  // once the window system is there
      platform::WindowOptions options;
      options.rect = {0, 0, 10, 10};
      window_ = platform::CreateWindow(this, options);
    }
    for (DialogAnswer& answer : answers)
      pending_.push_back(std::move(answer));
    since_ = std::chrono::steady_clock::now();
    platform::PostMessage(window_, kLook, 0, 0);
  }
  bool AllAnswered() const { return pending_.empty(); }
  // The skins of the dialogs answered so far.
  const std::vector<std::wstring>& Answered() const { return answered_; }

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

  void Look() {
    if (pending_.empty())
      return;
    const HWND dialog = platform::GetFocus();
    const bool isNewDialog = dialog != nullptr && dialog != window_ &&
                             platform::GetOwner(dialog) != nullptr && seen_.count(dialog) == 0;
    if (!isNewDialog) {
      if (std::chrono::steady_clock::now() - since_ > kPatience) {
        ADD_FAILURE() << "no dialog " << platform::WideToUtf8(pending_.front().skin) << " came";
        pending_.clear();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      platform::PostMessage(window_, kLook, 0, 0);
      return;
    }
    seen_.insert(dialog);
    DialogAnswer answer = std::move(pending_.front());
    pending_.pop_front();
    // This message keeps the queue busy, so the dialog is drawn on request.
    platform::SendMessage(dialog, platform::kWmPaint, 0, 0);
    const DialogReplica replica(answer.skin, answer.text, answer.caption);
    EXPECT_TRUE(replica.LooksLike(dialog))
        << "the dialog shown is not " << platform::WideToUtf8(answer.skin) << " with \""
        << platform::WideToUtf8(answer.text.value_or(L"")) << "\"";
    answered_.push_back(answer.skin);
    if (answer.meanwhile)
      answer.meanwhile();
    const std::optional<Point> button = replica.ButtonCentre(answer.button);
    EXPECT_TRUE(button) << platform::WideToUtf8(answer.skin) << " has no "
                        << platform::WideToUtf8(answer.button);
    if (button)
      platform::headless::Click(dialog, *button);
    since_ = std::chrono::steady_clock::now();
    if (!pending_.empty())
      platform::PostMessage(window_, kLook, 0, 0);
  }

  HWND window_ = nullptr;
  std::deque<DialogAnswer> pending_;
  std::vector<std::wstring> answered_;
  std::set<HWND> seen_;
  std::chrono::steady_clock::time_point since_;
};

// Dialogs of the window.
const std::wstring kNotice = L"MessageBox1Wnd.xml";
const std::wstring kMessage = L"MessageBox2Wnd.xml";
const std::wstring kExitTip = L"ExitTipWnd.xml";
const std::wstring kNetworkTip = L"NetworkTipWnd.xml";
const std::wstring kInstalledTip = L"InstalledPathTipWnd.xml";
const std::wstring kTipCaption = L"温馨提示";
const std::wstring kProductRunning = L"安装程序检测到Vaelquist\r\n正在运行，请退出程序后再安装";

class MainWindow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::UseHeadlessWindows({1280, 800}));
    SkinUI::ResetSkinResources();
    // The test servers' folders land below TMPDIR too, and their workers run as nobody.
    fs::permissions(home_.Path(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"HOME", home_.Path()},
             {"XDG_CONFIG_HOME", home_ / "config"},
             {"XDG_DATA_HOME", home_ / "data"},
             {"TMPDIR", home_.Path()},
             {"APPDATA", std::nullopt}}) {
      env_.push_back(std::make_unique<test::ScopedEnv>(name, value));
    }
  }
  void TearDown() override {
    window_.reset();
    platform::headless::RunUntilIdle();
    SkinUI::ResetSkinResources();
  }

  // Serves `package` at /software/579, which redirects to /pkg/<md5>/setup.exe.
  std::string Serve(const std::string& package) {
    const std::string md5 = test::Md5Hex(package);
    server_ = std::make_unique<test::NginxServer>(test::NginxServer::Options{
        .locations = "location = /software/579 { return 302 /pkg/" + md5 + "/setup.exe; }"});
    server_->AddFile("/pkg/" + md5 + "/setup.exe", package);
    return server_->Url("/software/579");
  }
  // Serves status-child as the package; it runs `script` (see status-child).
  std::string ServeScriptedPackage(const std::vector<std::string>& script) {
    fs::create_directories(WorkDir());
    fs::permissions(WorkDir(), fs::perms::owner_all);
    std::string text;
    for (const std::string& line : script)
      text += line + "\n";
    test::WriteFile(PackagePath() + ".script", text);
    return Serve(test::PackageFromProgram("status-child"));
  }
  std::string WorkDir() { return home_ / "~KelToriTemp.92482B06FB471E17"; }
  std::string PackagePath() { return WorkDir() + "/__Package_Quorvane.exe"; }
  // The package's arguments in its last run, one per line.
  std::string PackageArgv() { return test::ReadFile(PackagePath() + ".argv"); }

  MainWndSettings Settings(const std::string& url) {
    MainWndSettings settings;
    settings.downloadUrl = platform::Utf8ToWide(url);
    settings.installDir = platform::FromNativePath(QuickFolder());
    settings.installNew = false;
    return settings;
  }
  std::string QuickFolder() { return target_ / "Vael quist"; }

  CMainWnd& Open(MainWndSettings settings) {
    window_ = std::make_unique<CMainWnd>(std::move(settings));
    hwnd_ = window_->CreateMainWindow();
    EXPECT_NE(hwnd_, nullptr) << platform::WideToUtf8(window_->CreationError());
    platform::headless::RunUntilIdle();
    return *window_;
  }
  CControlUI* Control(const wchar_t* name) { return window_->GetManager().FindControl(name); }
  template <typename Control>
  Control* ControlAs(const wchar_t* name) {
    return dynamic_cast<Control*>(Control(name));
  }
  // Clicks a control where the last layout put it; what follows runs until idle (dialogs
  // expected meanwhile are answered).
  void ClickOn(const wchar_t* name) {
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
  int BarValue() { return dynamic_cast<SkinUI::CProgressUI*>(Control(L"installPrg"))->GetValue(); }
  bool WindowGone() { return !platform::IsWindow(hwnd_); }
  bool WaitForPage(int page) {
    return RunUntil([&] { return WindowGone() || window_->CurrentPage() == page; }) &&
           window_->CurrentPage() == page;
  }
  bool WaitForDialogs() {
    return RunUntil([&] { return answers_.AllAnswered(); });
  }

  std::string Registry() { return test::ReadFile(home_ / "config/KelToriSoft/registry.ini"); }
  // A recorded earlier installation in `folder`, whose uninstaller is status-child.
  void RecordInstallation(const std::string& folder, const std::string& uninstallerScript) {
    fs::create_directories(folder);
    fs::create_symlink(test::BinPath("status-child"), folder + "/uninst.exe");
    test::WriteFile(folder + "/uninst.exe.script", uninstallerScript);
    fs::create_directories(home_ / "config/KelToriSoft");
    test::WriteFile(home_ / "config/KelToriSoft/registry.ini",
                    "[Software\\KelToriSoft\\Quorvane]\nInstallPath=\"" + folder +
                        "\"\nUnInstallEp=\"" + folder + "/uninst.exe\"\n");
  }

  test::TempDir home_;
  test::TempDir target_;
  std::vector<std::unique_ptr<test::ScopedEnv>> env_;
  std::unique_ptr<test::NginxServer> server_;
  DialogAnswerer answers_;
  std::unique_ptr<CMainWnd> window_;
  HWND hwnd_ = nullptr;
};

TEST_F(MainWindow, QuickInstallEndsOnTheFinishedPageWithTheInstallationRecorded) {
  const std::string url = Serve(test::PackageFromProgram("demo-package"));
  CMainWnd& window = Open(Settings(url));
  EXPECT_EQ(window.CurrentPage(), 0);
  EXPECT_EQ(platform::WideToUtf8(Control(L"installDirEdit")->GetText()), QuickFolder());
  ClickOn(L"defaultInstallBtn");
  ASSERT_TRUE(WaitForPage(2));
  EXPECT_FALSE(Control(L"titleGrpCtn")->IsVisible()) << "no closing while installing";
  ASSERT_TRUE(WaitForPage(3));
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
  const std::string url = ServeScriptedPackage({"write Progress=0.5\\n", "write State=Success\\n"});
  CMainWnd& window = Open(Settings(url));
  ClickOn(L"customeBtn");
  ASSERT_EQ(window.CurrentPage(), 1);
  EXPECT_TRUE(Control(L"backBtn")->IsVisible());
  const std::string chosen = target_ / "My Apps";
  Control(L"installDirEdit")->SetText(platform::FromNativePath(chosen));
  ClickOn(L"createDSCb");  // no desktop shortcut
  ASSERT_FALSE(IsSelected(L"createDSCb"));
  ClickOn(L"customeInstallBtn");
  ASSERT_TRUE(WaitForPage(3));
  const std::string argv = PackageArgv();
  EXPECT_NE(argv.find("-dsc=false"), std::string::npos) << argv;
  EXPECT_NE(argv.find("-ssc=true"), std::string::npos) << argv;
  EXPECT_NE(argv.find("-instdir=" + chosen + "/Quorvane"), std::string::npos) << argv;
  EXPECT_TRUE(fs::is_directory(chosen + "/Quorvane"));
  EXPECT_NE(Registry().find("InstallPath=\"" + chosen + "/Quorvane\""), std::string::npos);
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
  EXPECT_NE(PackageArgv().find("-instdir=" + QuickFolder() + "\n"), std::string::npos)
      << PackageArgv();
}

TEST_F(MainWindow, WithoutTheAgreementTheTipShowsAndNothingStarts) {
  const std::string url = ServeScriptedPackage({"write State=Success\\n"});
  CMainWnd& window = Open(Settings(url));
  EXPECT_FALSE(Control(L"tipLbl")->IsVisible());
  // The agreement's check box sits in a hidden part of the shipped skin.
  dynamic_cast<SkinUI::COptionUI*>(Control(L"treatyCb"))->Selected(false, true);
  platform::headless::RunUntilIdle();
  EXPECT_FALSE(IsSelected(L"treatyBtn")) << "the link follows the check box";
  EXPECT_FALSE(Control(L"customeBtn")->IsEnabled());
  ClickOn(L"defaultInstallBtn");
  platform::headless::RunUntilIdle();
  EXPECT_TRUE(Control(L"tipLbl")->IsVisible());
  EXPECT_EQ(window.CurrentPage(), 0);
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
    answers_.Expect({{kMessage, L"closebtn", L"无效路径", kTipCaption}});
    ClickOn(L"customeInstallBtn");
    EXPECT_TRUE(WaitForDialogs()) << c.what;
    platform::headless::RunUntilIdle();
    EXPECT_EQ(window.CurrentPage(), 1) << c.what;
    EXPECT_TRUE(Control(L"customeInstallBtn")->IsEnabled()) << c.what;
  }
  EXPECT_FALSE(fs::exists(shared + "/app/Quorvane")) << "nothing is made where others write";
  EXPECT_FALSE(fs::exists(PackageArgv().empty() ? "" : PackagePath() + ".argv"));
}

TEST_F(MainWindow, TooLittleFreeSpaceIsRefused) {
  const std::string url = ServeScriptedPackage({"write State=Success\\n"});
  test::TempDir small;
  if (mount("tmpfs", small.Path().c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{small.Path()};
  MainWndSettings settings = Settings(url);
  settings.installDir = platform::FromNativePath(small / "Vaelquist");
  CMainWnd& window = Open(std::move(settings));
  answers_.Expect({{kMessage, L"closebtn", interface_language::LowDiskSpaceText(), kTipCaption}});
  ClickOn(L"defaultInstallBtn");
  EXPECT_TRUE(WaitForDialogs());
  platform::headless::RunUntilIdle();
  EXPECT_EQ(window.CurrentPage(), 0);
  EXPECT_TRUE(Control(L"customeInstallBtn")->IsEnabled());
}

}  // namespace
