// The size of the primary screen, as the analytics reports describe the device.
#pragma once

namespace platform {

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// The primary screen in pixels; 0 x 0 while the process has no display to ask.
ScreenSize PrimaryScreenSize();

}  // namespace platform
