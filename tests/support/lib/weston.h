// A Wayland desktop of the test's own: weston with Xwayland, its output a window on an X
// server the test already runs (weston's x11 backend), so that input given to that server
// (xdotool) reaches weston as a seat's pointer and keyboard, as on a user's Wayland session,
// and what weston draws can be photographed there. X11 programs started on XDisplayName()
// run through Xwayland. Started and ready when the constructor returns, stopped by the
// destructor.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "tests/test_util.h"

namespace test {

class Weston {
 public:
  // `outerDisplay`: the X server weston's output window opens on.
  Weston(const std::string& outerDisplay, int width, int height,
         std::chrono::seconds patience = std::chrono::seconds(30));
  ~Weston();
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  bool Running() const { return !xDisplay_.empty(); }
  // Why weston does not run: not installed, or what it printed.
  const std::string& Error() const { return error_; }
  // ":N" of Xwayland, for the X11 programs to run under weston.
  const std::string& XDisplayName() const { return xDisplay_; }
  // Where the top left corner of weston's output lies on the outer X server.
  int OriginX() const { return originX_; }
  int OriginY() const { return originY_; }

 private:
  TempDir runtime_;  // XDG_RUNTIME_DIR: weston's socket, and its log
  std::unique_ptr<BackgroundProgram> weston_;
  std::string xDisplay_;
  std::string error_;
  int originX_ = 0;
  int originY_ = 0;
};

}  // namespace test
