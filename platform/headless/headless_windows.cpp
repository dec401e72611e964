/*
 * Drives windows without a display for tests: UseHeadlessWindows installs or resets a
 * HeadlessBackend, and the headless functions inject pointer, wheel and key input as window
 * messages. Held buttons and modifiers live in the process-wide heldKeys and altHeld, so
 * injections build on earlier ones and their order matters. RunUntilIdle and AdvanceTime pump the
 * calling thread's queue, the latter stepping a manual clock from timer to timer. The remaining
 * functions read back what the backend recorded and answer with defaults when the current backend
 * is not headless.
 */
#include "platform/headless_windows.h"

#include <atomic>
#include <memory>

#include "platform/headless/headless_backend.h"
#include "platform/posix/thread_queue.h"
#include "platform/posix/window_clock.h"

namespace platform {
namespace {

// Buttons and modifiers held by earlier injections, as kMk* bits.
std::atomic<uintptr_t> heldKeys{0};
// While set, key presses go out as system key messages and produce no characters.
std::atomic<bool> altHeld{false};

constexpr intptr_t kKeyDownFlags = 1;         // repeat count 1
constexpr intptr_t kKeyUpFlags = 0xC0000001;  // released, was down, repeat count 1

HeadlessBackend* Headless() {
  // nullptr when the current backend is not the headless one, which makes the readers below fall
  // back to defaults.
  return dynamic_cast<HeadlessBackend*>(CurrentWindowBackend());
}

uintptr_t ButtonBit(headless::Button button) {
  // Any button other than left counts as right.
  return button == headless::Button::kLeft ? kMkLButton : kMkRButton;
}

uintptr_t ModifierBit(uint32_t virtualKey) {
  if (virtualKey == kVkShift)
    return kMkShift;
  if (virtualKey == kVkControl)
    return kMkControl;
  // Keys other than Shift and Control have no bit, so setting or clearing 0 leaves heldKeys
  // unchanged.
  return 0;
}

// The character a translated key gives, 0 for none.
wchar_t CharacterOf(uint32_t virtualKey) {
  const uintptr_t keys = heldKeys.load();
  if (virtualKey >= 'A' && virtualKey <= 'Z') {
    // Control is tested before Shift, so Ctrl+C gives 3 whatever Shift says.
    if (keys & kMkControl)
      return static_cast<wchar_t>(virtualKey - 'A' + 1);
    // Without Shift a letter is lowered: 'A' gives 'a'.
    return static_cast<wchar_t>((keys & kMkShift) ? virtualKey : virtualKey - 'A' + 'a');
  }
  if (virtualKey >= '0' && virtualKey <= '9')
    return static_cast<wchar_t>(virtualKey);
  switch (virtualKey) {
    case kVkSpace:
      return L' ';
    case kVkReturn:
      return L'\r';
    case kVkBack:
      return L'\b';
    case kVkTab:
      return L'\t';
    case kVkEscape:
      return 0x1B;
    default:
      return 0;
  }
}

void Pointer(HWND window, uint32_t message, Point point) {
  const Rect rect = GetWindowRect(window);
  // Window coordinates become screen coordinates: a window at (100, 50) and point (5, 5) give
  // (105, 55).
  DeliverPointer(window, message, heldKeys.load(), {rect.left + point.x, rect.top + point.y});
}

}  // namespace

bool UseHeadlessWindows(Size screen, HeadlessClock clock) {
  if (HeadlessBackend* backend = Headless())
    backend->Reset(screen);
  else if (!InstallWindowBackend(std::make_unique<HeadlessBackend>(screen)))
    return false;
  if (clock == HeadlessClock::kManual)
    UseManualWindowClock();
  heldKeys.store(0);
  altHeld.store(false);
  return true;
}

namespace headless {

void MouseMove(HWND window, Point point) {
  Pointer(window, kWmMouseMove, point);
}

void MouseDown(HWND window, Point point, Button button) {
  // The bit is set before delivery, so the down message already reports its button held.
  heldKeys.fetch_or(ButtonBit(button));
  Pointer(window, button == Button::kLeft ? kWmLButtonDown : kWmRButtonDown, point);
}

void MouseUp(HWND window, Point point, Button button) {
  // Cleared before delivery, so the up message no longer reports the button.
  heldKeys.fetch_and(~ButtonBit(button));
  Pointer(window, button == Button::kLeft ? kWmLButtonUp : kWmRButtonUp, point);
}

void Click(HWND window, Point point, Button button) {
  // Moving first places the pointer before the press, as a real click would.
  MouseMove(window, point);
  MouseDown(window, point, button);
  MouseUp(window, point, button);
}

void DoubleClick(HWND window, Point point) {
  Click(window, point);
  // The double-click message is sent with the left button held, and the MouseUp after it releases
  // it again.
  heldKeys.fetch_or(kMkLButton);
  Pointer(window, kWmLButtonDblClk, point);
  MouseUp(window, point);
}

void Wheel(HWND window, Point point, int delta) {
  const Rect rect = GetWindowRect(window);
  // The delta sits in the high 16 bits as a 16-bit value, -120 giving 0xFF88, with held keys in
  // the low bits.
  const auto wParam = static_cast<uintptr_t>(
      (static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16) | heldKeys.load());
  DeliverInput(window, kWmMouseWheel, wParam, MakeLParam(rect.left + point.x, rect.top + point.y));
}

void MouseLeave(HWND window) {
  DeliverInput(window, kWmMouseLeave, 0, 0);
}

void KeyDown(HWND window, uint32_t virtualKey) {
  // The modifier bit is set first so that CharacterOf already sees Shift or Control held for this
  // key.
  heldKeys.fetch_or(ModifierBit(virtualKey));
  if (virtualKey == kVkMenu)
    altHeld.store(true);
  // Alt itself and every key pressed while it is down go out as system key downs, without a
  // character.
  if (altHeld.load()) {
    DeliverInput(window, kWmSysKeyDown, virtualKey, kKeyDownFlags);
    return;
  }
  DeliverInput(window, kWmKeyDown, virtualKey, kKeyDownFlags);
  if (wchar_t character = CharacterOf(virtualKey))
    DeliverInput(window, kWmChar, static_cast<uintptr_t>(character), kKeyDownFlags);
}

void KeyUp(HWND window, uint32_t virtualKey) {
  heldKeys.fetch_and(~ModifierBit(virtualKey));
  // Read before clearing, so Alt's own release still goes out as a system key up.
  const bool alt = altHeld.load();
  if (virtualKey == kVkMenu)
    altHeld.store(false);
  DeliverInput(window, alt ? kWmSysKeyUp : kWmKeyUp, virtualKey, kKeyUpFlags);
}

void PressKey(HWND window, uint32_t virtualKey) {
  KeyDown(window, virtualKey);
  KeyUp(window, virtualKey);
}

void TypeText(HWND window, const std::wstring& text) {
  // Only character messages are sent: no key messages, and held modifiers do not change the
  // characters.
  for (wchar_t character : text)
    DeliverInput(window, kWmChar, static_cast<uintptr_t>(character), kKeyDownFlags);
}

void PostExternalMessage(HWND window, uint32_t message, uint32_t wParam, uint32_t lParam) {
  DeliverExternalMessage(window, message, wParam, lParam);
}

void SetCompositor(bool present) {
  if (HeadlessBackend* backend = Headless())
    backend->SetCompositor(present);
}

std::optional<int> RunUntilIdle() {
  Message message;
  while (PeekMessage(message)) {
    // A quit message ends the pump with its wParam as the exit code; any messages behind it stay
    // queued.
    if (message.message == kWmQuit)
      return static_cast<int>(message.wParam);
    DispatchMessage(message);
  }
  return std::nullopt;
}

std::optional<int> AdvanceTime(uint32_t ms) {
  // With a real clock, time cannot be moved, so only what is already queued runs.
  if (!IsManualWindowClock())
    return RunUntilIdle();
  const uint64_t target = WindowClockNow() + ms;
  std::shared_ptr<ThreadQueue> queue = ThreadQueue::ForCurrentThread();
  while (true) {
    if (std::optional<int> exitCode = RunUntilIdle())
      return exitCode;
    std::optional<uint64_t> due = queue->NextTimerDue();
    // A timer due exactly at the target still runs inside the loop.
    if (!due || *due > target)
      break;
    // The clock moves to each due timer in turn, so timers fire in order and timers they add
    // within the span also run: with ms 100 and timers at +30 and +60, the clock stops at +30,
    // +60, then +100.
    AdvanceWindowClock(*due - WindowClockNow());
    ThreadQueue::WakeAll();
  }
  AdvanceWindowClock(target - WindowClockNow());
  ThreadQueue::WakeAll();
  return RunUntilIdle();
}

SurfacePtr PresentedFrame(HWND window) {
  HeadlessBackend* backend = Headless();
  return backend ? backend->PresentedFrame(window) : nullptr;
}

Rect LastPresentedArea(HWND window) {
  HeadlessBackend* backend = Headless();
  return backend ? backend->LastPresentedArea(window) : Rect{};
}

Cursor CurrentCursor(HWND window) {
  HeadlessBackend* backend = Headless();
  return backend ? backend->CursorOf(window) : Cursor::kArrow;
}

std::optional<IconImage> WindowIcon(HWND window) {
  std::vector<IconImage> icons = WindowIcons(window);
  if (icons.empty())
    return std::nullopt;
  return icons.front();
}

std::vector<IconImage> WindowIcons(HWND window) {
  HeadlessBackend* backend = Headless();
  return backend ? backend->IconsOf(window) : std::vector<IconImage>();
}

bool WriteFramePng(HWND window, const std::string& path) {
  SurfacePtr frame = PresentedFrame(window);
  // The PNG shows the frame with the window's region applied, as PresentedFrame gives it.
  return frame && WriteSurfacePng(frame.get(), path);
}

bool WriteSurfacePng(cairo_surface_t* surface, const std::string& path) {
  return surface && cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace headless
}  // namespace platform
