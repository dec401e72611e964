// Real windows on an X server the tests start (Xvfb), driven with xdotool and photographed
// with ImageMagick's import. The X11 backend is chosen once per process, so these tests
// have a program of their own.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen.h"
#include "platform/surface_ptr.h"
#include "platform/window_system.h"
#include "platform/x11_windows.h"
#include "tests/support/lib/scoped_env.h"
#include "tests/support/lib/xvfb.h"
#include "tests/test_util.h"

// Last: its macros (None, Bool, Status) would clash with the other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using platform::Message;
using platform::Rect;

constexpr auto kPatience = std::chrono::seconds(20);

// Keeps every message; paints the whole window in `color` and answers the hit test with
// `hitTest` when set.
class Procedure : public platform::WindowProcedure {
 public:
  std::vector<Message> log;
  uint32_t color = 0xCC2020;
  std::function<intptr_t(int x, int y)> hitTest;
  std::function<void(platform::MinMaxInfo&)> limits;
  int paints = 0;

  intptr_t HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override {
    log.push_back({window, message, wParam, lParam});
    if (message == platform::kWmPaint) {
      platform::PaintContext context;
      if (platform::BeginPaint(window, context)) {
        cairo_t* cr = cairo_create(context.surface);
        cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                             (color & 0xFF) / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        platform::EndPaint(window, context);
        ++paints;
      }
      return 0;
    }
    if (message == platform::kWmGetMinMaxInfo && limits) {
      limits(*reinterpret_cast<platform::MinMaxInfo*>(lParam));
      return 0;
    }
    if (message == platform::kWmNcHitTest && hitTest) {
      const Rect rect = platform::GetWindowRect(window);
      return hitTest(platform::LParamX(lParam) - rect.left, platform::LParamY(lParam) - rect.top);
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
  }

  std::vector<Message> Of(uint32_t message) const {
    std::vector<Message> found;
    for (const Message& m : log) {
      if (m.message == message)
        found.push_back(m);
    }
    return found;
  }
};

// Another X client that owns CLIPBOARD with `text` and answers requests for it, UTF8_STRING
// only, on a thread of its own until it is destroyed.
class ClipboardOwner {
 public:
  ClipboardOwner(const std::string& displayName, std::string text)
      : text_(std::move(text)), display_(XOpenDisplay(displayName.c_str())) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    owns_ = XGetSelectionOwner(display_, clipboard_) == window_;
    thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
  }
  ~ClipboardOwner() {
    thread_.request_stop();
    thread_.join();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

  bool Owns() const { return owns_; }

 private:
  void Serve(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      XEvent event;
      if (!XCheckTypedWindowEvent(display_, window_, SelectionRequest, &event)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = request.requestor;
      reply.xselection.selection = request.selection;
      reply.xselection.target = request.target;
      reply.xselection.time = request.time;
      reply.xselection.property = 0;
      if (request.target == utf8_ && request.property != 0) {
        XChangeProperty(display_, request.requestor, request.property, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text_.data()),
                        static_cast<int>(text_.size()));
        reply.xselection.property = request.property;
      }
      XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
      XFlush(display_);
    }
  }

  std::string text_;
  Display* display_;
  Window window_ = 0;
  Atom clipboard_ = 0;
  Atom utf8_ = 0;
  bool owns_ = false;
  std::jthread thread_;
};

class X11Windows : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/import", X_OK) != 0) {
      why_ = "no xdotool or ImageMagick";
      return;
    }
    folder_ = new test::TempDir;
    // The server ends by itself when the last client (this process) goes; the backend's
    // connection lasts as long as the process, so the server is never stopped before.
    server_ = new test::Xvfb({.arguments = {"-terminate"}});
    if (!server_->Running()) {
      why_ = server_->Error();
      return;
    }
    display_ = server_->DisplayName();
    setenv("DISPLAY", display_.c_str(), 1);
    ready_ = platform::UseX11Windows();
    if (!ready_)
      why_ = "the X11 backend does not take " + display_;
  }

  void SetUp() override {
    if (!ready_)
      GTEST_SKIP() << why_;
  }

  void TearDown() override {
    for (HWND window : windows_)
      platform::DestroyWindow(window);
    Pump([] { return false; }, std::chrono::milliseconds(50));
  }

  // A procedure that outlives the test's windows.
  Procedure& NewProcedure() {
    procedures_.push_back(std::make_unique<Procedure>());
    return *procedures_.back();
  }

  HWND Open(Procedure& procedure, Rect rect) {
    platform::WindowOptions options;
    options.rect = rect;
    options.title = L"Vaelquist";
    HWND window = platform::CreateWindow(&procedure, options);
    if (!window)
      return nullptr;
    windows_.push_back(window);
    platform::ShowWindow(window, true, true);
    EXPECT_TRUE(Pump([&] { return procedure.paints > 0; }));
    return window;
  }

  // Runs the message loop until `done` or `limit` passes; a timer keeps the loop turning.
  static bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
    struct Ticker : platform::WindowProcedure {
      intptr_t HandleMessage(HWND w, uint32_t m, uintptr_t wp, intptr_t lp) override {
        return platform::DefWindowProc(w, m, wp, lp);
      }
    } ticker;
    platform::WindowOptions options;
    options.kind = platform::WindowKind::kPopup;
    options.rect = {-10, -10, -9, -9};
    HWND clock = platform::CreateWindow(&ticker, options);
    platform::SetTimer(clock, 1, 10);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool result = false;
    Message message;
    while (!(result = done()) && std::chrono::steady_clock::now() < deadline &&
           platform::GetMessage(message))
      platform::DispatchMessage(message);
    platform::DestroyWindow(clock);
    return result;
  }

  // Runs `command` (with DISPLAY set) while the loop turns, until it ended and `done`.
  static bool RunWhilePumping(const std::string& command, const std::function<bool()>& done) {
    std::future<int> status =
        std::async(std::launch::async, [command] { return std::system(command.c_str()); });
    const bool finished = Pump([&] {
      return status.wait_for(std::chrono::seconds(0)) == std::future_status::ready && done();
    });
    return finished && status.get() == 0;
  }

  // The screen as the X server shows it, read back from a PNG made by import.
  static platform::SurfacePtr Screenshot() {
    // A round trip on the windows' connection: everything drawn has reached the server.
    platform::HasCompositor();
    const std::string path = *folder_ / "screen.png";
    std::remove(path.c_str());
    if (std::system(("/usr/bin/import -display " + display_ + " -window root " + path).c_str()) !=
        0)
      return nullptr;
    platform::SurfacePtr image(cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
      return nullptr;
    if (const char* keep = std::getenv("QUORVANE_KEEP_SCREENSHOTS"))
      std::filesystem::copy_file(path, std::string(keep) + "/" + Name() + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
    return image;
  }

  static std::string Name() {
    return testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  static uint32_t Pixel(cairo_surface_t* image, int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }

  // The window's place as the X server knows it.
  static Rect ServerRect(HWND window) {
    Display* display = XOpenDisplay(display_.c_str());
    Window id = platform::x11::NativeWindowOf(window);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, id, &attributes);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, id, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XCloseDisplay(display);
    return {x, y, x + attributes.width, y + attributes.height};
  }

  // Sends what a window manager sends for its close button: WM_DELETE_WINDOW.
  static void SendDeleteWindow(HWND window) {
    Display* display = XOpenDisplay(display_.c_str());
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = platform::x11::NativeWindowOf(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
  }

  // What another X client gets when it asks for CLIPBOARD as UTF8_STRING; nullopt when no
  // answer comes in time or it says no.
  static std::optional<std::string> ReadClipboardAsAnotherClient() {
    Display* display = XOpenDisplay(display_.c_str());
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display, "TEST_PASTE", False);
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False),
                      XInternAtom(display, "UTF8_STRING", False), property, window, CurrentTime);
    XFlush(display);
    std::optional<std::string> text;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      XEvent event;
      if (!XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      Atom type = 0;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      if (event.xselection.property != 0 &&
          XGetWindowProperty(display, window, property, 0, 1 << 16, True, AnyPropertyType, &type,
                             &format, &items, &after, &data) == Success &&
          data) {
        text = std::string(reinterpret_cast<char*>(data), items);
        XFree(data);
      }
      break;
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return text;
  }

  static std::string Xdotool(const std::string& arguments) {
    return "DISPLAY=" + display_ + " /usr/bin/xdotool " + arguments;
  }

  static inline test::TempDir* folder_ = nullptr;
  static inline test::Xvfb* server_ = nullptr;
  static inline std::string display_;
  static inline bool ready_ = false;
  static inline std::string why_;  // why the tests cannot run
  std::vector<std::unique_ptr<Procedure>> procedures_;
  std::vector<HWND> windows_;
};

TEST_F(X11Windows, AWindowOpensAtItsPlaceAndSizeOnTheScreenWeMeasure) {
  const platform::ScreenSize screen = platform::PrimaryScreenSize();
  EXPECT_EQ(screen.width, 1280);
  EXPECT_EQ(screen.height, 1024);
  EXPECT_EQ(platform::GetWorkArea(nullptr), (Rect{0, 0, 1280, 1024}));

  Procedure& procedure = NewProcedure();
  HWND window = Open(procedure, {100, 80, 420, 320});
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ServerRect(window), (Rect{100, 80, 420, 320}));
  platform::SurfacePtr screenshot = Screenshot();
  ASSERT_NE(screenshot, nullptr);
  EXPECT_EQ(Pixel(screenshot.get(), 100, 80), 0xCC2020u);
  EXPECT_EQ(Pixel(screenshot.get(), 419, 319), 0xCC2020u);
  EXPECT_NE(Pixel(screenshot.get(), 420, 320), 0xCC2020u);
}

TEST_F(X11Windows, ClicksAndTypingReachTheProcedure) {
  Procedure& procedure = NewProcedure();
  HWND window = Open(procedure, {200, 200, 400, 300});
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(RunWhilePumping(Xdotool("mousemove 250 230 click 1"),
                              [&] { return !procedure.Of(platform::kWmLButtonUp).empty(); }));
  ASSERT_EQ(procedure.Of(platform::kWmLButtonDown).size(), 1u);
  EXPECT_EQ(procedure.Of(platform::kWmLButtonDown)[0].lParam, platform::MakeLParam(50, 30));
  EXPECT_EQ(procedure.Of(platform::kWmLButtonUp)[0].lParam, platform::MakeLParam(50, 30));

  ASSERT_TRUE(RunWhilePumping(Xdotool("type --delay 20 'Ab1'"),
                              [&] { return procedure.Of(platform::kWmChar).size() >= 3; }));
  std::wstring typed;
  for (const Message& m : procedure.Of(platform::kWmChar))
    typed += static_cast<wchar_t>(m.wParam);
  EXPECT_EQ(typed, L"Ab1");
  ASSERT_FALSE(procedure.Of(platform::kWmKeyDown).empty());
  EXPECT_EQ(procedure.Of(platform::kWmKeyDown).back().wParam, '1');
}

TEST_F(X11Windows, TheRegionShowsWhatIsBehindTheCorners) {
  // A green backdrop, so that what the shape leaves out is seen.
  Procedure& backdropProcedure = NewProcedure();
  backdropProcedure.color = 0x20A040;
  ASSERT_NE(Open(backdropProcedure, {0, 0, 700, 600}), nullptr);
  Procedure& procedure = NewProcedure();
  HWND window = Open(procedure, {300, 200, 500, 350});
  ASSERT_NE(window, nullptr);
  platform::SetWindowRegion(window, platform::WindowRegion::RoundRect({0, 0, 201, 151}, {40, 40}));
  Pump([] { return false; }, std::chrono::milliseconds(100));
  platform::SurfacePtr screenshot = Screenshot();
  ASSERT_NE(screenshot, nullptr);
  EXPECT_EQ(Pixel(screenshot.get(), 300, 200), 0x20A040u);  // the top-left corner
  EXPECT_EQ(Pixel(screenshot.get(), 499, 349), 0x20A040u);  // the bottom-right corner
  EXPECT_EQ(Pixel(screenshot.get(), 400, 200), 0xCC2020u);  // the top edge's middle
  EXPECT_EQ(Pixel(screenshot.get(), 400, 275), 0xCC2020u);
}

TEST_F(X11Windows, DraggingTheCaptionMovesTheWindowWithoutAWindowManager) {
  Procedure& procedure = NewProcedure();
  procedure.hitTest = [](int, int y) {
    return y < 30 ? platform::kHtCaption : platform::kHtClient;
  };
  HWND window = Open(procedure, {100, 100, 300, 250});
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(RunWhilePumping(
      Xdotool("mousemove 150 110 mousedown 1 mousemove 200 140 mousemove 250 160 mouseup 1"),
      [&] { return !procedure.Of(platform::kWmExitSizeMove).empty(); }));
  EXPECT_EQ(platform::GetWindowRect(window), (Rect{200, 150, 400, 300}));
  Pump([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(ServerRect(window), (Rect{200, 150, 400, 300}));
  EXPECT_TRUE(procedure.Of(platform::kWmLButtonDown).empty());

  // The client area below the caption still takes clicks.
  ASSERT_TRUE(RunWhilePumping(Xdotool("mousemove 250 250 click 1"),
                              [&] { return !procedure.Of(platform::kWmLButtonUp).empty(); }));
  EXPECT_EQ(procedure.Of(platform::kWmLButtonDown)[0].lParam, platform::MakeLParam(50, 100));
}

TEST_F(X11Windows, OtherProgramsReachTheWindowOnlyWithAllowedMessages) {
  Procedure& procedure = NewProcedure();
  HWND window = Open(procedure, {50, 50, 150, 150});
  ASSERT_NE(window, nullptr);
  platform::AllowExternalMessage(window, platform::kWmInstallerActivate);
  const unsigned long native = platform::x11::NativeWindowOf(window);
  ASSERT_NE(native, 0u);
  ASSERT_TRUE(platform::x11::SendExternalMessage(native, platform::kWmClose, 0, 0));
  ASSERT_TRUE(platform::x11::SendExternalMessage(native, platform::kWmApp + 1, 0, 0x12345678));
  ASSERT_TRUE(platform::x11::SendExternalMessage(native, platform::kWmInstallerActivate, 7, 9));
  ASSERT_TRUE(Pump([&] { return !procedure.Of(platform::kWmInstallerActivate).empty(); }));
  const Message activate = procedure.Of(platform::kWmInstallerActivate)[0];
  EXPECT_EQ(activate.wParam, 7u);
  EXPECT_EQ(activate.lParam, 9);
  EXPECT_TRUE(procedure.Of(platform::kWmClose).empty());
  EXPECT_TRUE(procedure.Of(platform::kWmApp + 1).empty());
  EXPECT_TRUE(platform::IsWindow(window));
}

// The window manager's close button (WM_DELETE_WINDOW) and Alt+F4 both arrive as the close
// command, whose default handling closes the window.
TEST_F(X11Windows, TheWindowManagersCloseAndAltF4CloseTheWindow) {
  const struct {
    const char* how;
    std::function<bool(HWND, Procedure&)> close;
  } cases[] = {
      {"WM_DELETE_WINDOW",
       [](HWND window, Procedure& procedure) {
         SendDeleteWindow(window);
         return Pump([&] { return !procedure.Of(platform::kWmClose).empty(); });
       }},
      {"Alt+F4",
       [](HWND, Procedure& procedure) {
         return RunWhilePumping(Xdotool("key alt+F4"),
                                [&] { return !procedure.Of(platform::kWmClose).empty(); });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Procedure& procedure = NewProcedure();
    HWND window = Open(procedure, {100, 100, 300, 200});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(c.close(window, procedure));
    ASSERT_EQ(procedure.Of(platform::kWmSysCommand).size(), 1u);
    EXPECT_EQ(procedure.Of(platform::kWmSysCommand)[0].wParam, platform::kScClose);
    EXPECT_EQ(procedure.Of(platform::kWmClose).size(), 1u);
    EXPECT_FALSE(platform::IsWindow(window));
  }
}

// Text another program put on the clipboard pastes, and text we put there reaches other
// programs, whatever its script.
TEST_F(X11Windows, TheClipboardCarriesTextToAndFromOtherPrograms) {
  Procedure& procedure = NewProcedure();
  ASSERT_NE(Open(procedure, {100, 100, 300, 200}), nullptr);
  {
    ClipboardOwner owner(display_, "C:\\Vaelquist \xe5\xae\x89\xe8\xa3\x85");
    ASSERT_TRUE(owner.Owns());
    EXPECT_EQ(platform::GetClipboardText(), L"C:\\Vaelquist 安装");
  }

  platform::SetClipboardText(L"版本 2.1");
  std::future<std::optional<std::string>> pasted =
      std::async(std::launch::async, [] { return ReadClipboardAsAnotherClient(); });
  ASSERT_TRUE(
      Pump([&] { return pasted.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(pasted.get(), std::optional<std::string>("\xe7\x89\x88\xe6\x9c\xac 2.1"));
}

// The window manager hears the sizes the window answers to kWmGetMinMaxInfo.
TEST_F(X11Windows, TheWindowManagerHearsTheTrackingSizes) {
  Procedure& procedure = NewProcedure();
  procedure.limits = [](platform::MinMaxInfo& limits) {
    limits.minTrackSize = {150, 100};
    limits.maxTrackSize = {600, 500};
  };
  HWND window = Open(procedure, {100, 100, 300, 250});
  ASSERT_NE(window, nullptr);
  Display* display = XOpenDisplay(display_.c_str());
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, platform::x11::NativeWindowOf(window), &hints, &supplied));
  XCloseDisplay(display);
  EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
  EXPECT_EQ(hints.min_width, 150);
  EXPECT_EQ(hints.min_height, 100);
  EXPECT_EQ(hints.max_width, 600);
  EXPECT_EQ(hints.max_height, 500);
}

// A window at rest sleeps: over a second of its loop it wakes only for the one message
// another thread posts at the end.
TEST_F(X11Windows, AWindowAtRestSleepsUntilAMessageComes) {
  constexpr uint32_t kWmEnd = platform::kWmUser + 40;
  Procedure& procedure = NewProcedure();
  HWND window = Open(procedure, {100, 100, 300, 200});
  ASSERT_NE(window, nullptr);
  // Runs the loop until the message another thread posts after `delay`.
  auto runUntilPosted = [window](std::chrono::milliseconds delay) {
    std::jthread poster([window, delay] {
      std::this_thread::sleep_for(delay);
      platform::PostMessage(window, kWmEnd, 0, 0);
    });
    Message message;
    while (platform::GetMessage(message) && message.message != kWmEnd)
      platform::DispatchMessage(message);
  };
  // First what showing brought (focus, exposure) and the wake-ups of messages that were
  // taken without a wait.
  Pump([] { return false; }, std::chrono::milliseconds(200));
  runUntilPosted(std::chrono::milliseconds(100));
  const platform::LoopCounts before = platform::GetLoopCounts();
  runUntilPosted(std::chrono::seconds(1));
  const platform::LoopCounts after = platform::GetLoopCounts();
  EXPECT_EQ(after.wakeups - before.wakeups, 1u);
  EXPECT_EQ(after.timers, before.timers);
}

// A window the window manager takes off the screen (here another client unmaps it, as
// there is none) is minimised, and restored when it comes back.
TEST_F(X11Windows, AWindowTakenOffTheScreenIsMinimisedUntilItComesBack) {
  Procedure& procedure = NewProcedure();
  HWND window = Open(procedure, {100, 100, 300, 200});
  ASSERT_NE(window, nullptr);
  Display* display = XOpenDisplay(display_.c_str());
  const Window id = platform::x11::NativeWindowOf(window);
  XUnmapWindow(display, id);
  XSync(display, False);
  ASSERT_TRUE(Pump([&] { return platform::IsIconic(window); }));
  ASSERT_FALSE(procedure.Of(platform::kWmSize).empty());
  EXPECT_EQ(procedure.Of(platform::kWmSize).back().wParam, platform::kSizeMinimized);
  EXPECT_TRUE(platform::IsWindowVisible(window));

  const int paints = procedure.paints;
  XMapWindow(display, id);
  XSync(display, False);
  XCloseDisplay(display);
  ASSERT_TRUE(Pump([&] { return !platform::IsIconic(window) && procedure.paints > paints; }));
  EXPECT_EQ(procedure.Of(platform::kWmSize).back().wParam, platform::kSizeRestored);
  EXPECT_EQ(procedure.Of(platform::kWmSize).back().lParam, platform::MakeLParam(200, 100));

  // Hidden by the program itself, it is not minimised.
  platform::ShowWindow(window, false, false);
  Pump([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_FALSE(platform::IsIconic(window));
}

// Desktops match a window to its program by class (a desktop entry's StartupWMClass) and
// by process.
TEST_F(X11Windows, EveryWindowNamesItsClassProcessAndMachine) {
  HWND window = Open(NewProcedure(), {100, 100, 300, 250});
  ASSERT_NE(window, nullptr);
  Display* display = XOpenDisplay(display_.c_str());
  const ::Window id = platform::x11::NativeWindowOf(window);
  XClassHint hint{};
  ASSERT_NE(XGetClassHint(display, id, &hint), 0);
  EXPECT_STREQ(hint.res_class, "Quorvane");
  EXPECT_NE(hint.res_name, nullptr);
  XFree(hint.res_name);
  XFree(hint.res_class);

  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(display, id, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                               XA_CARDINAL, &type, &format, &count, &after, &data),
            Success);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(*reinterpret_cast<long*>(data), static_cast<long>(getpid()));
  XFree(data);

  XTextProperty machine{};
  ASSERT_NE(XGetWMClientMachine(display, id, &machine), 0);
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems), host);
  XFree(machine.value);
  XCloseDisplay(display);
}

// A launcher that announced our start (DESKTOP_STARTUP_ID) shows a busy cursor until it
// hears that the start is complete: the first top-level window to show says so, once.
TEST_F(X11Windows, TheFirstWindowShownCompletesTheLaunchersStartup) {
  Display* listener = XOpenDisplay(display_.c_str());
  ASSERT_NE(listener, nullptr);
  XSelectInput(listener, DefaultRootWindow(listener), PropertyChangeMask);
  XSync(listener, False);
  const Atom begin = XInternAtom(listener, "_NET_STARTUP_INFO_BEGIN", False);
  const Atom more = XInternAtom(listener, "_NET_STARTUP_INFO", False);
  // The messages heard until `deadline`, each from its beginning to its NUL.
  auto messages = [&](std::chrono::milliseconds wait) {
    std::vector<std::string> heard;
    std::string text;
    for (const auto deadline = std::chrono::steady_clock::now() + wait;
         std::chrono::steady_clock::now() < deadline;) {
      while (XPending(listener) > 0) {
        XEvent event;
        XNextEvent(listener, &event);
        if (event.type != ClientMessage ||
            (event.xclient.message_type != begin && event.xclient.message_type != more))
          continue;
        if (event.xclient.message_type == begin)
          text.clear();
        const char* piece = event.xclient.data.b;
        const size_t length = strnlen(piece, sizeof event.xclient.data.b);
        text.append(piece, length);
        if (length < sizeof event.xclient.data.b)
          heard.push_back(text);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return heard;
  };

  const std::string id = "quorvane-test-launch \"42\"_TIME1234";
  test::ScopedEnv startup("DESKTOP_STARTUP_ID", id);
  HWND window = Open(NewProcedure(), {100, 100, 300, 250});
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(messages(std::chrono::milliseconds(1500)),
            std::vector<std::string>{"remove: ID=\"quorvane-test-launch \\\"42\\\"_TIME1234\""});

  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(listener, platform::x11::NativeWindowOf(window),
                               XInternAtom(listener, "_NET_STARTUP_ID", False), 0, 64, False,
                               AnyPropertyType, &type, &format, &count, &after, &data),
            Success);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), id);
  XFree(data);

  // Told once: a second window says nothing.
  ASSERT_NE(Open(NewProcedure(), {120, 120, 300, 250}), nullptr);
  EXPECT_TRUE(messages(std::chrono::milliseconds(500)).empty());
  XCloseDisplay(listener);
}

// The desktop picks the icon size that fits each place (a title bar, a task switcher): every
// size the installer carries reaches the window manager in _NET_WM_ICON, drawn for its size.
TEST_F(X11Windows, TheWindowIconComesInEverySize) {
  const std::vector<platform::IconImage> icons = platform::LoadIconResource(145);
  std::vector<int> sizes;
  for (const platform::IconImage& icon : icons) {
    EXPECT_EQ(icon.width, icon.height);
    sizes.push_back(icon.width);
  }
  ASSERT_EQ(sizes, (std::vector<int>{16, 32, 48, 64, 128}));
  HWND window = Open(NewProcedure(), {100, 100, 300, 250});
  ASSERT_NE(window, nullptr);
  platform::SetWindowIcons(window, icons);
  platform::HasCompositor();  // a round trip: the property has reached the server

  Display* display = XOpenDisplay(display_.c_str());
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(display, platform::x11::NativeWindowOf(window),
                               XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False,
                               XA_CARDINAL, &type, &format, &count, &after, &data),
            Success);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(format, 32);
  EXPECT_EQ(after, 0u);
  // Width, height and the pixels as 0xAARRGGBB, size after size.
  const auto* cardinals = reinterpret_cast<const unsigned long*>(data);
  size_t at = 0;
  for (const platform::IconImage& icon : icons) {
    ASSERT_LE(at + 2, count);
    EXPECT_EQ(cardinals[at], static_cast<unsigned long>(icon.width));
    EXPECT_EQ(cardinals[at + 1], static_cast<unsigned long>(icon.height));
    at += 2;
    ASSERT_LE(at + icon.argb.size(), count);
    const int n = icon.width;
    // Xlib hands 32-bit items as longs, sign-extended.
    auto pixel = [&](int x, int y) {
      return cardinals[at + static_cast<size_t>(y * n + x)] & 0xFFFFFFFFu;
    };
    EXPECT_EQ(pixel(0, 0) >> 24, 0u) << n << ": the corners are clear";
    EXPECT_EQ(pixel(n / 4, n / 2) >> 24, 0xFFu) << n << ": the mark is solid";
    at += icon.argb.size();
  }
  EXPECT_EQ(at, count);
  XFree(data);
  XCloseDisplay(display);
}

// A second start of the installer asks the window manager to bring the first one's window
// forward, but only a window of another installer process of this user on this machine: a
// record could name any window by the time it is read. Here the test plays the window
// manager, so it hears every request.
TEST_F(X11Windows, OnlyAnotherInstallersWindowIsAskedToComeForward) {
  HWND own = Open(NewProcedure(), {100, 100, 300, 250});
  ASSERT_NE(own, nullptr);
  test::BackgroundProgram other({"/bin/sleep", "60"}, {});
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);

  Display* display = XOpenDisplay(display_.c_str());
  ASSERT_NE(display, nullptr);
  const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
  const Atom activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  // A top-level window as another process would make it.
  auto makeWindow = [&](const char* windowClass, const char* machine, long pid) {
    const ::Window id =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    std::string name = "quorvane", klass = windowClass;
    XClassHint hint{name.data(), klass.data()};
    XSetClassHint(display, id, &hint);
    char* hosts[] = {const_cast<char*>(machine)};
    XTextProperty text{};
    XStringListToTextProperty(hosts, 1, &text);
    XSetWMClientMachine(display, id, &text);
    XFree(text.value);
    if (pid != 0)
      XChangeProperty(display, id, netWmPid, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&pid), 1);
    XSync(display, False);
    return id;
  };
  const ::Window gone = makeWindow("Quorvane", host, other.Pid());
  XDestroyWindow(display, gone);
  const ::Window ours = makeWindow("Quorvane", host, other.Pid());
  // From here on this connection is the window manager.
  XSelectInput(display, DefaultRootWindow(display),
               SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(display, False);

  const struct {
    const char* what;
    ::Window window;
    bool asked;
  } cases[] = {
      {"another installer's window", ours, true},
      {"this process's own window", platform::x11::NativeWindowOf(own), false},
      {"another program's window", makeWindow("Xmessage", host, other.Pid()), false},
      {"a window of another machine", makeWindow("Quorvane", "elsewhere", other.Pid()), false},
      {"a window that names no process", makeWindow("Quorvane", host, 0), false},
      {"a window whose process is gone", makeWindow("Quorvane", host, 0x3FFFFFFF), false},
      {"a window that is gone", gone, false},
      {"no window", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    XSync(display, True);  // drop what the new windows told
    EXPECT_EQ(platform::x11::ActivateWindowOfOurs(c.window), c.asked);
    XSync(display, False);
    std::optional<XClientMessageEvent> request;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && event.xclient.message_type == activeWindow)
        request = event.xclient;
    }
    ASSERT_EQ(request.has_value(), c.asked);
    if (!request)
      continue;
    EXPECT_EQ(request->window, c.window);
    EXPECT_EQ(request->format, 32);
    EXPECT_EQ(request->data.l[0], 2) << "the source is a tool acting for the user";
    EXPECT_NE(request->data.l[1], 0) << "a current time stamp, not CurrentTime";
  }
  XCloseDisplay(display);
}

}  // namespace
