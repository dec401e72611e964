// The window system without a display, for tests and the skin previewer: windows are
// in-memory surfaces, input is injected through the windows' queues as a display would
// deliver it, and presented frames can be read back.
//
//   platform::UseHeadlessWindows();
//   HWND window = platform::CreateWindow(&procedure, options);
//   platform::ShowWindow(window, true, true);
//   platform::headless::Click(window, {20, 10});
//   platform::headless::RunUntilIdle();
//   platform::SurfacePtr frame = platform::headless::PresentedFrame(window);
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/geometry.h"
#include "platform/surface_ptr.h"
#include "platform/window_system.h"

namespace platform {

enum class HeadlessClock {
  kManual,  // timers and GetTickCount move only with headless::AdvanceTime (tests)
  kReal,    // the monotonic clock (the previewer)
};

// Chooses the headless backend for the process with a screen of `screen`; HasWindowSystem()
// is true afterwards. Called again, it starts over with the new screen, an empty clipboard
// and no compositor. The manual clock, once chosen, stays. False when another backend is in use.
bool UseHeadlessWindows(Size screen = {1280, 800}, HeadlessClock clock = HeadlessClock::kManual);

namespace headless {

enum class Button { kLeft, kRight };

// Pointer input at client coordinates of `window` as it stands when injected (the point on
// the screen is what counts, so moves injected while dragging the window follow the
// pointer, not the moving window). A press is first hit-tested by top-level windows
// (kWmNcHitTest). The button and modifier state (Shift, Control) of earlier injections is
// carried in wParam as the desktop does.
void MouseMove(HWND window, Point point);
void MouseDown(HWND window, Point point, Button button = Button::kLeft);
void MouseUp(HWND window, Point point, Button button = Button::kLeft);
// Move, press, release.
void Click(HWND window, Point point, Button button = Button::kLeft);
// Move, press, release, kWmLButtonDblClk, release: the desktop's sequence.
void DoubleClick(HWND window, Point point);
// One wheel step is 120 (positive: away from the user); lParam carries screen coordinates.
void Wheel(HWND window, Point point, int delta);
// The pointer left the window for no window of this process.
void MouseLeave(HWND window);

// Keys go to the thread's focus window (to `window` while nothing has the focus). A key with
// a character (letters, digits, space, Enter, Backspace, Tab, Escape; Control+letter gives
// its control character) is followed by kWmChar, as a translated key is.
void KeyDown(HWND window, uint32_t virtualKey);
void KeyUp(HWND window, uint32_t virtualKey);
// KeyDown then KeyUp.
void PressKey(HWND window, uint32_t virtualKey);
// One kWmChar per character.
void TypeText(HWND window, const std::wstring& text);

// A message another program sends the window; it arrives only if the window allows it.
void PostExternalMessage(HWND window, uint32_t message, uint32_t wParam, uint32_t lParam);

// Whether windows with per-pixel alpha are blended (HasCompositor); none until set.
void SetCompositor(bool present);

// Dispatches the calling thread's messages, paints and due timers until none is left. When
// a quit message comes, stops there and gives its exit code.
std::optional<int> RunUntilIdle();
// Moves the manual clock `ms` forward in steps, from timer deadline to timer deadline,
// dispatching at every step as a running loop would, so a 100 ms timer fires ten times in
// AdvanceTime(1000). With the real clock it only runs until idle.
std::optional<int> AdvanceTime(uint32_t ms);

// A copy of what the window presented last, nullptr before its first paint.
SurfacePtr PresentedFrame(HWND window);
// The area of the window's last present; empty before the first.
Rect LastPresentedArea(HWND window);
Cursor CurrentCursor(HWND window);
// The icon the window was given last.
std::optional<IconImage> WindowIcon(HWND window);  // the first size
std::vector<IconImage> WindowIcons(HWND window);
bool WriteFramePng(HWND window, const std::string& path);
bool WriteSurfacePng(cairo_surface_t* surface, const std::string& path);

}  // namespace headless
}  // namespace platform
