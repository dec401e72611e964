/*
 * Starts a nested weston compositor, with Xwayland, in a window on an existing X server, for tests
 * that need a display of their own. The constructor checks that both programs are executable,
 * starts weston in the background with a private runtime folder, and polls its log until the
 * Xwayland display and the output window id both appear. It then asks xdotool where that window
 * sits on the outer server and records the origin. Any failure leaves error_ set, with weston's
 * log when it timed out; the destructor stops weston.
 */
#include "tests/support/lib/weston.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace test {
namespace {

constexpr char kWeston[] = "/usr/bin/weston";
constexpr char kXwayland[] = "/usr/bin/Xwayland";

// The number in weston's "xserver listening on display :N", once it is in the log.
std::string ListeningDisplay(const std::string& log) {
  const std::string marker = "xserver listening on display ";
  const size_t at = log.find(marker);
  if (at == std::string::npos)
    return "";
  const size_t start = at + marker.size();
  const size_t end = log.find_first_of("\r\n", start);
  // This is the text after the marker up to the end of the line, for example ":1" for "display
  // :1", or the rest of the log when no line end has been written yet.
  return log.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The window id in weston's "x11 output WxH, window id N".
std::string OutputWindow(const std::string& log) {
  const std::string marker = "window id ";
  const size_t at = log.find(marker);
  if (at == std::string::npos)
    return "";
  const size_t start = at + marker.size();
  // When only digits follow, npos minus start still makes substr take the rest of the log.
  return log.substr(start, log.find_first_not_of("0123456789", start) - start);
}

}  // namespace

Weston::Weston(const std::string& outerDisplay, int width, int height,
               std::chrono::seconds patience) {
  for (const char* program : {kWeston, kXwayland}) {
    if (access(program, X_OK) != 0) {
      error_ = std::string(program) + " is not installed";
      // Returning here leaves weston_ null, so the destructor has nothing to stop.
      return;
    }
  }
  // weston expects its runtime folder to be private to the user.
  chmod(runtime_.Path().c_str(), 0700);
  const std::string log = runtime_ / "weston.log";
  weston_ = std::make_unique<BackgroundProgram>(
      std::vector<std::string>{kWeston, "--no-config", "--backend=x11-backend.so", "--use-pixman",
                               "--xwayland", "--socket=quorvane-test", "--idle-time=0",
                               "--width=" + std::to_string(width),
                               "--height=" + std::to_string(height), "--log=" + log},
      std::map<std::string, std::string>{{"DISPLAY", outerDisplay},
                                         {"XDG_RUNTIME_DIR", runtime_.Path()},
                                         {"WAYLAND_DISPLAY", ""}});
  std::string printed;
  for (const auto deadline = std::chrono::steady_clock::now() + patience;
       std::chrono::steady_clock::now() < deadline;) {
    // The whole log is read again every 50 ms until both values appear or `patience` runs out.
    printed = ReadFile(log);
    const std::string display = ListeningDisplay(printed);
    const std::string output = OutputWindow(printed);
    // Both values are needed: the display for clients to connect to, and the window id to find the
    // origin.
    if (!display.empty() && !output.empty()) {
      // The output window's place on the outer server.
      std::istringstream shell(
          RunProgram({"/usr/bin/xdotool", "getwindowgeometry", "--shell", output},
                     {{"DISPLAY", outerDisplay}})
              .out);
      for (std::string line; std::getline(shell, line);) {
        // xdotool's --shell output has lines such as "X=120" and "Y=45"; atoi reads the number
        // after the two-character prefix.
        if (line.rfind("X=", 0) == 0)
          originX_ = std::atoi(line.c_str() + 2);
        if (line.rfind("Y=", 0) == 0)
          originY_ = std::atoi(line.c_str() + 2);
      }
      // xDisplay_ is set only on success.
      xDisplay_ = display;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Reached only after the deadline passed without both lines in the log.
  error_ = "weston did not start Xwayland; it printed:\n" + printed;
}

Weston::~Weston() {
  // Weston ends its Xwayland on the way out.
  if (weston_) {
    // SIGTERM asks weston to exit, and Finish waits for it.
    weston_->Signal(SIGTERM);
    weston_->Finish();
  }
}

}  // namespace test
