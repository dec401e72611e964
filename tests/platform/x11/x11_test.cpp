// Real windows on an X server the tests start (Xvfb), driven with xdotool and photographed
// with ImageMagick's import. The X11 backend is chosen once per process, so these tests
// have a program of their own.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen.h"
#include "platform/surface_ptr.h"
#include "platform/window_system.h"
#include "platform/x11_windows.h"
#include "tests/test_util.h"

// Last: its macros (None, Bool, Status) would clash with the other headers.
#include <X11/Xlib.h>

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

class X11Windows : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0 ||
        access("/usr/bin/import", X_OK) != 0)
      return;
    folder_ = new test::TempDir;
    const std::string numberFile = *folder_ / "display";
    // Xvfb picks a free display number itself and writes it to descriptor 3; it ends by
    // itself when the last client (this process) goes.
    server_ = new test::BackgroundProgram(
        {"/bin/sh", "-c",
         "exec /usr/bin/Xvfb -displayfd 3 -terminate -screen 0 1280x1024x24 -nolisten tcp 3>" +
             numberFile});
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string number;
    while (std::chrono::steady_clock::now() < deadline) {
      number = test::ReadFile(numberFile);
      if (!number.empty() && number.back() == '\n')
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (number.empty() || number.back() != '\n')
      return;
    display_ = ":" + number.substr(0, number.size() - 1);
    setenv("DISPLAY", display_.c_str(), 1);
    ready_ = platform::UseX11Windows();
  }

  void SetUp() override {
    if (!ready_)
      GTEST_SKIP() << "no Xvfb, xdotool or ImageMagick, or the X server did not start";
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

  static std::string Xdotool(const std::string& arguments) {
    return "DISPLAY=" + display_ + " /usr/bin/xdotool " + arguments;
  }

  static inline test::TempDir* folder_ = nullptr;
  static inline test::BackgroundProgram* server_ = nullptr;
  static inline std::string display_;
  static inline bool ready_ = false;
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

}  // namespace
