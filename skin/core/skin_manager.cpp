/*
 * Connects one native window to a tree of controls: it routes the window's messages to controls as
 * events, runs their timers, delivers notifications either at once or through a queue drained by a
 * posted message, and paints the tree. The focus, hover and pressed pointers, the timers, the
 * listener lists and the queued records all point at controls; ForgetControl drops all of them
 * when a control goes, so none is left dangling. Init must come first to give the manager its
 * window and add it to this thread's list, which FromWindow and TranslateMessage search.
 * AttachDialog installs the root. Layout waits for the next paint, and the first layout sends
 * "windowinit".
 */
#include "skin/core/skin_manager.h"

#include <cairo.h>

#include <algorithm>

#include "skin/core/attribute_values.h"
#include "skin/core/control.h"

namespace SkinUI {

// Contents:
//   1. construction, window attributes (CWindowAttributes keeps the values)
//   2. images (CImageCache keeps them), default attribute lists
//   3. the tree, focus, capture
//   4. timers (CControlTimers runs them)
//   5. notifications (CNotifyQueue holds the asynchronous ones), message filters
//   6. message handling and input routing
//   7. painting

namespace {

// The managers of this thread, for the pre-translation of keys in modal loops.
thread_local std::vector<CSkinManagerUI*> threadManagers;

// x fills the high 32 bits and y the low 32. The cast through uint32_t keeps a negative
// coordinate's bits: (-1, 2) packs to 0xFFFFFFFF00000002. One 64-bit value lets mouse_ be stored
// and loaded as a single atomic, so x and y always come from the same store.
uint64_t PackPoint(Point pt) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(pt.x)) << 32) | static_cast<uint32_t>(pt.y);
}

// Reverses PackPoint: 0xFFFFFFFF00000002 unpacks to (-1, 2).
Point UnpackPoint(uint64_t packed) {
  return {static_cast<int32_t>(static_cast<uint32_t>(packed >> 32)),
          static_cast<int32_t>(static_cast<uint32_t>(packed))};
}

// Walks the owner chain from `window` and is true when `owner` is the window itself or any of its
// owners. The walk stops after 64 steps, and a chain deeper than that counts as not owned.
bool IsOwnedBy(HWND window, HWND owner) {
  for (int depth = 0; window != nullptr && depth < 64; ++depth) {
    if (window == owner)
      return true;
    window = platform::GetOwner(window);
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// 1. Construction, window attributes

CSkinManagerUI::CSkinManagerUI()
    : measureSurface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)),
      measureContext_(cairo_create(measureSurface_.get())) {}

// The timers are removed before the tree is destroyed. The manager then leaves the thread list, so
// FromWindow and TranslateMessage no longer find it.
CSkinManagerUI::~CSkinManagerUI() {
  RemoveAllTimers();
  // The controls reap themselves from this manager as they go.
  root_.reset();
  std::erase(threadManagers, this);
}

// Init may be called again; the find keeps the manager listed only once. The shown and minimized
// flags start from the window's real state, so the first change TrackWindowShowing sees is a real
// one.
void CSkinManagerUI::Init(HWND window) {
  window_ = window;
  timers_.SetWindow(window);
  windowShown_ = window != nullptr && platform::IsWindowVisible(window);
  windowMinimized_ = window != nullptr && platform::IsIconic(window);
  if (std::find(threadManagers.begin(), threadManagers.end(), this) == threadManagers.end())
    threadManagers.push_back(this);
}

// With no window the size is empty; Paint then falls back to the size of the target image surface.
Size CSkinManagerUI::GetClientSize() const {
  return window_ != nullptr ? platform::GetClientSize(window_) : Size{};
}

// Only "size" resizes the window; every other attribute is only stored. The result is false when
// attributes_ refuses the value.
bool CSkinManagerUI::SetWindowAttribute(std::wstring_view name, std::wstring_view value) {
  if (!attributes_.SetWindowAttribute(name, value))
    return false;
  if (EqualsNoCase(name, L"size"))
    FitWindowToInitSize();
  return true;
}

bool CSkinManagerUI::SetInitSize(int cx, int cy) {
  if (!attributes_.SetInitSize(cx, cy))
    return false;
  FitWindowToInitSize();
  return true;
}

// The window is resized only while no root is attached. Its top-left corner stays put: a window at
// (100,50) with an init size of 400×300 becomes (100,50,500,350).
void CSkinManagerUI::FitWindowToInitSize() {
  if (window_ != nullptr && root_ == nullptr) {
    const Size size = attributes_.GetInitSize();
    Rect rc = platform::GetWindowRect(window_);
    rc.right = rc.left + size.cx;
    rc.bottom = rc.top + size.cy;
    platform::MoveWindow(window_, rc);
  }
}

// ---------------------------------------------------------------------------------------
// 2. Images, default attribute lists

const TImageInfo* CSkinManagerUI::GetImage(std::wstring_view name) {
  return AddImage(name);
}

// `type` and `shared` are ignored; only the name and the mask reach the cache.
const TImageInfo* CSkinManagerUI::AddImage(std::wstring_view name, std::wstring_view type,
                                           uint32_t mask, bool shared) {
  (void)type;
  (void)shared;
  return images_.AddImage(name, mask);
}

const TImageInfo* CSkinManagerUI::GetColorImage(uint32_t color) {
  return images_.GetColorImage(color);
}

// The class name is lowercased, so lookups ignore case. A second list for the same class replaces
// the first.
void CSkinManagerUI::AddDefaultAttributeList(std::wstring_view className, std::wstring_view list) {
  defaultAttributes_[LowerCase(className)] = list;
}

// Null when no list was added for the class.
const std::wstring* CSkinManagerUI::GetDefaultAttributeList(std::wstring_view className) const {
  auto it = defaultAttributes_.find(LowerCase(className));
  return it != defaultAttributes_.end() ? &it->second : nullptr;
}

// ---------------------------------------------------------------------------------------
// 3. The tree, focus, capture

bool CSkinManagerUI::AttachDialog(std::unique_ptr<CControlUI> root) {
  // A null root is refused and the current tree is kept. Focus is cleared first, so the kill-focus
  // event reaches the old control while it still exists. The old tree is destroyed before the new
  // one is installed; the layout is then marked stale and the whole window is repainted.
  if (!root)
    return false;
  SetFocus(nullptr);
  root_.reset();
  root_ = std::move(root);
  InitControls(root_.get(), nullptr);
  updateNeeded_ = true;
  Invalidate();
  return true;
}

// Only `control` itself is handed the manager here; nothing here walks its children.
void CSkinManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
  if (control != nullptr)
    control->SetManager(this, parent, true);
}

// Returning false keeps ForEachControl walking, so every control in the subtree is forgotten. In
// FindControl, a true return ends the walk at the matching control.
void CSkinManagerUI::ReapObjects(CControlUI* control) {
  if (control == nullptr)
    return;
  control->ForEachControl([this](CControlUI* c) {
    ForgetControl(c);
    return false;
  });
}

// Clearing pressed_ also releases the mouse capture. The focus is dropped with no kill-focus
// event.
void CSkinManagerUI::ForgetControl(CControlUI* control) {
  if (control == nullptr)
    return;
  if (focus_ == control)
    focus_ = nullptr;
  if (hover_ == control)
    hover_ = nullptr;
  if (pressed_ == control) {
    pressed_ = nullptr;
    ReleaseCapture();
  }
  timers_.KillTimer(control);
  std::erase_if(notifiers_, [control](const auto& l) { return l.owner == control; });
  std::erase_if(filters_, [control](const auto& l) { return l.owner == control; });
  asyncQueue_.Forget(control);
}

// An empty name never matches, so unnamed controls cannot be found. The first control in walk
// order whose name is exactly equal is returned, with case counted.
CControlUI* CSkinManagerUI::FindControl(std::wstring_view name) const {
  if (!root_ || name.empty())
    return nullptr;
  return root_->ForEachControl([name](CControlUI* c) { return c->GetName() == name; });
}

CControlUI* CSkinManagerUI::FindControl(Point pt) const {
  return root_ ? root_->FindControlAt(pt) : nullptr;
}

// focus_ is cleared before kKillFocus is sent, so that handler sees no focus. The new control is
// taken only when it belongs to this manager and is visible and enabled; otherwise focus stays
// null.
void CSkinManagerUI::SetFocus(CControlUI* control) {
  if (control == focus_)
    return;
  if (CControlUI* old = focus_) {
    InvalidateFocusMark(old);
    focus_ = nullptr;
    SendEvent(old, EventType::kKillFocus, GetMousePos());
  }
  if (control != nullptr && control->GetManager() == this && control->IsVisible() &&
      control->IsEnabled()) {
    focus_ = control;
    InvalidateFocusMark(control);
    SendEvent(control, EventType::kSetFocus, GetMousePos());
  }
}

// Repaints only when the state changes and some control has focus.
void CSkinManagerUI::ShowFocusMark(bool show) {
  if (show == focusMarkShown_)
    return;
  focusMarkShown_ = show;
  if (focus_ != nullptr)
    InvalidateFocusMark(focus_);
}

// Nothing is invalidated while the mark is hidden, or for a control that takes no input.
void CSkinManagerUI::InvalidateFocusMark(const CControlUI* control) {
  if (focusMarkShown_ && control->TakesInput())
    Invalidate(control->FocusMarkArea());
}

// Only managers on the calling thread are searched.
CSkinManagerUI* CSkinManagerUI::FromWindow(HWND window) {
  if (window == nullptr)
    return nullptr;
  for (CSkinManagerUI* manager : threadManagers) {
    if (manager->window_ == window)
      return manager;
  }
  return nullptr;
}

// Tab stops follow the order of ForEachControl, counting only controls that take input and are
// visible, enabled and keyboard-enabled. The order wraps: with 3 stops, forward from index 2 gives
// (2+1)%3 = 0, and backward from 0 gives (0+3-1)%3 = 2. With no focused stop, forward starts at
// the first stop and backward at the last. False when there are no stops.
bool CSkinManagerUI::SetNextTabControl(bool forward) {
  if (!root_)
    return false;
  std::vector<CControlUI*> stops;
  root_->ForEachControl([&stops](CControlUI* c) {
    if (c->TakesInput() && c->IsVisible() && c->IsEnabled() && c->IsKeyboardEnabled())
      stops.push_back(c);
    return false;
  });
  if (stops.empty())
    return false;
  auto it = std::find(stops.begin(), stops.end(), focus_);
  size_t next;
  if (it == stops.end())
    next = forward ? 0 : stops.size() - 1;
  else if (forward)
    next = (static_cast<size_t>(it - stops.begin()) + 1) % stops.size();
  else
    next = (static_cast<size_t>(it - stops.begin()) + stops.size() - 1) % stops.size();
  SetFocus(stops[next]);
  return true;
}

// captured_ is set even with no window, and ReleaseCapture calls the platform only while it is
// set.
void CSkinManagerUI::SetCapture() {
  if (window_ != nullptr)
    platform::SetCapture(window_);
  captured_ = true;
}

void CSkinManagerUI::ReleaseCapture() {
  if (captured_ && window_ != nullptr)
    platform::ReleaseCapture();
  captured_ = false;
}

// ---------------------------------------------------------------------------------------
// 4. Timers

bool CSkinManagerUI::SetTimer(CControlUI* control, uint32_t id, uint32_t elapseMs) {
  // Only an attached control is forgotten again when it goes.
  if (control == nullptr || control->GetManager() != this)
    return false;
  return timers_.SetTimer(control, id, elapseMs);
}

// Controls hear OnWindowShowing only when IsWindowShowing() flips, for example when a shown window
// is minimized. Any kWmSize other than a minimize clears the minimized flag.
void CSkinManagerUI::TrackWindowShowing(uint32_t msg, uintptr_t wParam) {
  const bool wasShowing = IsWindowShowing();
  if (msg == platform::kWmShowWindow)
    windowShown_ = wParam != 0;
  else if (msg == platform::kWmSize)
    windowMinimized_ = wParam == platform::kSizeMinimized;
  const bool showing = IsWindowShowing();
  if (showing == wasShowing || !root_)
    return;
  root_->ForEachControl([showing](CControlUI* control) {
    control->OnWindowShowing(showing);
    return false;
  });
}

// A native timer id that timers_ does not know returns false, leaving the message to default
// handling.
bool CSkinManagerUI::OnTimer(uintptr_t nativeId) {
  const std::optional<CControlTimers::Tick> tick = timers_.Find(nativeId);
  if (!tick)
    return false;
  SendEvent(tick->control, EventType::kTimer, GetMousePos(), tick->id);
  return true;
}

// ---------------------------------------------------------------------------------------
// 5. Notifications, message filters

void CSkinManagerUI::SendNotify(TSkinNotify& msg, bool async, bool allowRepeat) {
  // Both paths stamp the time and the pointer position.
  msg.timestamp = platform::GetTickCount();
  msg.mouse = GetMousePos();
  if (!async) {
    Deliver(msg);
    return;
  }
  // A queued record outlives the call: its sender must be one this manager forgets.
  if (msg.sender != nullptr && msg.sender->GetManager() != this)
    return;
  if (asyncQueue_.Push(msg, allowRepeat) && !platform::PostMessage(window_, kWmAsyncNotify, 0, 0)) {
    // No window to deliver through: the records wait for the next successful post.
    asyncQueue_.ClearPending();
  }
}

// Records sent through this overload always allow repeats.
void CSkinManagerUI::SendNotify(CControlUI* sender, std::wstring_view type, uintptr_t wParam,
                                intptr_t lParam, bool async) {
  TSkinNotify msg;
  msg.type = type;
  msg.sender = sender;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, async, true);
}

// Records that handlers push during the loop are popped by this same loop.
void CSkinManagerUI::DrainAsyncNotifications() {
  asyncQueue_.ClearPending();
  // One record at a time: a handler may destroy a control whose records are still queued.
  TSkinNotify msg;
  while (asyncQueue_.Pop(msg))
    Deliver(msg);
}

// The sender's own handlers run first, then the notifiers. Each notifier is checked against the
// live list before it is called, so one removed by an earlier handler is skipped. One added during
// delivery is not called for this record.
void CSkinManagerUI::Deliver(TSkinNotify& msg) {
  if (msg.sender != nullptr && msg.sender->HasNotifyHandlers())
    msg.sender->InvokeNotifyHandlers(msg);
  // A notifier may add or remove notifiers (or destroy controls) while it handles the record.
  const std::vector<Listener<INotifyUI>> notifiers = notifiers_;
  for (const auto& notifier : notifiers) {
    if (HasListener(notifiers_, notifier.target))
      notifier.target->Notify(msg);
  }
}

// Null and duplicate targets are refused. A target that is a control must belong to this manager;
// one that is not a control has a null owner and stays until it is removed.
template <class T>
bool CSkinManagerUI::AddListener(std::vector<Listener<T>>& list, T* target,
                                 const CSkinManagerUI* self) {
  if (target == nullptr || HasListener(list, target))
    return false;
  // A control is forgotten with the rest of its references when it leaves or goes.
  const auto* owner = dynamic_cast<const CControlUI*>(target);
  if (owner != nullptr && owner->GetManager() != self)
    return false;
  list.push_back({target, owner});
  return true;
}

template <class T>
bool CSkinManagerUI::HasListener(const std::vector<Listener<T>>& list, const T* target) {
  return std::any_of(list.begin(), list.end(),
                     [target](const auto& l) { return l.target == target; });
}

bool CSkinManagerUI::AddNotifier(INotifyUI* notifier) {
  return AddListener(notifiers_, notifier, this);
}

// True when an entry was removed.
bool CSkinManagerUI::RemoveNotifier(INotifyUI* notifier) {
  return std::erase_if(notifiers_, [notifier](const auto& l) { return l.target == notifier; }) > 0;
}

bool CSkinManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
  return AddListener(filters_, filter, this);
}

bool CSkinManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
  return std::erase_if(filters_, [filter](const auto& l) { return l.target == filter; }) > 0;
}

// Only key downs are pre-translated. The manager list is copied, and each entry is checked again,
// so a manager destroyed by an earlier filter is skipped. The first manager whose window owns the
// target window and whose filters handle the key stops the search.
bool CSkinManagerUI::TranslateMessage(const platform::Message& msg) {
  if (msg.message != platform::kWmKeyDown && msg.message != platform::kWmSysKeyDown)
    return false;
  const std::vector<CSkinManagerUI*> managers = threadManagers;
  for (CSkinManagerUI* manager : managers) {
    if (std::find(threadManagers.begin(), threadManagers.end(), manager) == threadManagers.end())
      continue;
    if (manager->window_ != nullptr && IsOwnedBy(msg.window, manager->window_) &&
        manager->PreMessageHandler(msg))
      return true;
  }
  return false;
}

// The filter's return value is dropped; only `handled` counts.
bool CSkinManagerUI::PreMessageHandler(const platform::Message& msg) {
  // A filter may remove filters (or destroy controls) while it handles the message.
  const std::vector<Listener<IMessageFilterUI>> filters = filters_;
  for (const auto& filter : filters) {
    if (!HasListener(filters_, filter.target))
      continue;
    bool handled = false;
    filter.target->MessageHandler(msg.message, msg.wParam, msg.lParam, handled);
    if (handled)
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// 6. Message handling and input routing

bool CSkinManagerUI::MessageHandler(uint32_t msg, uintptr_t wParam, intptr_t lParam,
                                    intptr_t& result) {
  // result stays 0 unless a filter handles the message. Key downs skip the filters here, since
  // they reach them through TranslateMessage.
  result = 0;
  if (msg == platform::kWmShowWindow || msg == platform::kWmSize)
    TrackWindowShowing(msg, wParam);
  if (msg != platform::kWmKeyDown && msg != platform::kWmSysKeyDown) {
    const std::vector<Listener<IMessageFilterUI>> filters = filters_;
    for (const auto& filter : filters) {
      if (!HasListener(filters_, filter.target))
        continue;
      bool handled = false;
      const intptr_t filtered = filter.target->MessageHandler(msg, wParam, lParam, handled);
      if (handled) {
        result = filtered;
        return true;
      }
    }
  }
  // The point is decoded for every message but is used only by the mouse cases.
  const Point pt{platform::LParamX(lParam), platform::LParamY(lParam)};
  switch (msg) {
    case platform::kWmPaint:
      return OnPaint();
    // Returns false so the message goes on to default handling.
    case platform::kWmSize:
      OnSize({platform::LParamX(lParam), platform::LParamY(lParam)});
      return false;
    case platform::kWmTimer:
      return OnTimer(wParam);
    case kWmAsyncNotify:
      DrainAsyncNotifications();
      return true;
    case platform::kWmMouseMove:
      OnMouseMove(pt);
      return true;
    case platform::kWmMouseLeave:
      OnMouseLeave();
      return true;
    case platform::kWmEnable:
      // A disabled window hears no pointer (a modal dialog is over it): nothing stays hot.
      if (wParam == 0)
        OnMouseLeave();
      return false;
    case platform::kWmLButtonDown:
    case platform::kWmLButtonDblClk:
    case platform::kWmRButtonDown:
      OnButtonDown(msg, wParam, pt);
      return true;
    case platform::kWmLButtonUp:
      OnButtonUp(pt);
      return true;
    // A right release sends no event. A pressed control is dropped here only when there is no
    // capture; with capture it waits for a left release or a focus loss.
    case platform::kWmRButtonUp:
      if (pressed_ != nullptr && !captured_)
        pressed_ = nullptr;
      return false;
    // The control is found from the last stored pointer position, not from lParam.
    case platform::kWmContextMenu:
      if (CControlUI* control = FindControl(GetMousePos()))
        SendEvent(control, EventType::kContextMenu, GetMousePos(), wParam, lParam);
      return true;
    case platform::kWmMouseWheel:
      OnMouseWheel(wParam, lParam);
      return true;
    case platform::kWmSetCursor:
      return OnSetCursor();
    case platform::kWmKeyDown:
    case platform::kWmKeyUp:
    case platform::kWmChar:
      return OnKey(msg, wParam);
    case platform::kWmSysKeyDown:
      return OnSysKey(wParam);
    // Losing keyboard focus ends any press and releases the capture.
    case platform::kWmKillFocus:
      if (pressed_ != nullptr) {
        pressed_ = nullptr;
        ReleaseCapture();
      }
      return false;
    default:
      return false;
  }
}

// A null control is ignored, so callers may pass a hit-test result without checking it.
void CSkinManagerUI::SendEvent(CControlUI* control, EventType type, Point pt, uintptr_t wParam,
                               intptr_t lParam, wchar_t key, uint32_t keyState) {
  if (control == nullptr)
    return;
  TEventUI event;
  event.type = type;
  event.sender = control;
  event.timestamp = platform::GetTickCount();
  event.mouse = pt;
  event.key = key;
  event.keyState = keyState;
  event.wParam = wParam;
  event.lParam = lParam;
  control->DoEvent(event);
}

Point CSkinManagerUI::GetMousePos() const {
  return UnpackPoint(mouse_.load(std::memory_order_relaxed));
}

void CSkinManagerUI::SetMousePos(Point pt) {
  mouse_.store(PackPoint(pt), std::memory_order_relaxed);
}

// A hit that belongs to another manager counts as none. hover_ is cleared before kMouseLeave is
// sent, and the leave goes out before the enter. The enter is sent even for a null hit, which
// SendEvent ignores.
void CSkinManagerUI::OnMouseMove(Point pt) {
  SetMousePos(pt);
  CControlUI* hit = FindControl(pt);
  if (hit != nullptr && hit->GetManager() != this)
    hit = nullptr;
  if (hit != hover_) {
    if (CControlUI* old = hover_) {
      hover_ = nullptr;
      SendEvent(old, EventType::kMouseLeave, pt);
    }
    hover_ = hit;
    SendEvent(hit, EventType::kMouseEnter, pt);
  }
  // The pressed control follows the pointer wherever it goes until the release.
  if (pressed_ != nullptr)
    SendEvent(pressed_, EventType::kMouseMove, pt);
  else if (hover_ != nullptr)
    SendEvent(hover_, EventType::kMouseMove, pt);
}

void CSkinManagerUI::OnMouseLeave() {
  if (CControlUI* old = hover_) {
    hover_ = nullptr;
    SendEvent(old, EventType::kMouseLeave, GetMousePos());
  }
}

// Any press hides the focus mark, and only a left press focuses the native window. Capture and
// pressed_ are set before the event is sent, and keyState carries the raw wParam.
void CSkinManagerUI::OnButtonDown(uint32_t msg, uintptr_t wParam, Point pt) {
  SetMousePos(pt);
  ShowFocusMark(false);
  if (window_ != nullptr && msg == platform::kWmLButtonDown)
    platform::SetFocus(window_);
  CControlUI* control = FindControl(pt);
  if (control == nullptr || control->GetManager() != this)
    return;
  SetFocus(control);
  // The focus change may have removed the control.
  control = FindControl(pt);
  if (control == nullptr)
    return;
  SetCapture();
  pressed_ = control;
  const EventType type = msg == platform::kWmLButtonDown     ? EventType::kButtonDown
                         : msg == platform::kWmLButtonDblClk ? EventType::kDoubleClick
                                                             : EventType::kRButtonDown;
  SendEvent(control, type, pt, wParam, 0, 0, static_cast<uint32_t>(wParam));
}

// The capture is released and pressed_ cleared before kButtonUp goes out. The event goes to the
// pressed control, not the one under the pointer, and nothing is sent when no control was pressed.
void CSkinManagerUI::OnButtonUp(Point pt) {
  SetMousePos(pt);
  ReleaseCapture();
  CControlUI* control = pressed_;
  pressed_ = nullptr;
  SendEvent(control, EventType::kButtonUp, pt);
}

void CSkinManagerUI::OnMouseWheel(uintptr_t wParam, intptr_t lParam) {
  // The wheel goes to the control under the pointer's last client position.
  if (CControlUI* control = FindControl(GetMousePos()))
    SendEvent(control, EventType::kScrollWheel, GetMousePos(), wParam, lParam);
}

// False when nothing is under the pointer, leaving the cursor to default handling.
bool CSkinManagerUI::OnSetCursor() {
  CControlUI* control = FindControl(GetMousePos());
  if (control == nullptr)
    return false;
  SendEvent(control, EventType::kSetCursor, GetMousePos());
  return true;
}

// shiftDown_ follows Shift's key down and key up, not the character messages, and sets the Tab
// direction. A Tab key down moves focus, and the Tab character is consumed so the focused control
// never receives it. Other keys go to the focused control with wParam truncated to wchar_t.
bool CSkinManagerUI::OnKey(uint32_t msg, uintptr_t wParam) {
  const wchar_t key = static_cast<wchar_t>(wParam);
  if (wParam == platform::kVkShift && msg != platform::kWmChar)
    shiftDown_ = msg == platform::kWmKeyDown;
  if (msg == platform::kWmKeyDown)
    ShowFocusMark(true);
  if (msg == platform::kWmKeyDown && wParam == platform::kVkTab)
    return SetNextTabControl(!shiftDown_);
  if (msg == platform::kWmChar && wParam == L'\t')
    return true;
  if (focus_ == nullptr)
    return false;
  const EventType type = msg == platform::kWmKeyDown ? EventType::kKeyDown
                         : msg == platform::kWmKeyUp ? EventType::kKeyUp
                                                     : EventType::kChar;
  SendEvent(focus_, type, GetMousePos(), wParam, 0, key);
  return true;
}

bool CSkinManagerUI::OnSysKey(uintptr_t wParam) {
  // Alt+Up and Alt+Down open and close a drop-down; every other Alt key is the system's
  // (Alt+F4 closes the window).
  if (wParam != platform::kVkUp && wParam != platform::kVkDown)
    return false;
  // The focus mark is shown even when no control has focus.
  ShowFocusMark(true);
  if (focus_ == nullptr)
    return false;
  SendEvent(focus_, EventType::kSysKeyDown, GetMousePos(), wParam, 0, static_cast<wchar_t>(wParam));
  return true;
}

// ---------------------------------------------------------------------------------------
// 7. Painting

void CSkinManagerUI::Invalidate() {
  if (window_ != nullptr)
    platform::InvalidateRect(window_, nullptr);
}

// An empty rectangle is ignored, because a null rectangle would invalidate the whole window.
void CSkinManagerUI::Invalidate(const Rect& rc) {
  if (window_ != nullptr && !rc.IsEmpty())
    platform::InvalidateRect(window_, &rc);
}

// A resize only marks the layout stale; Paint does the layout.
void CSkinManagerUI::OnSize(Size size) {
  (void)size;
  if (root_) {
    updateNeeded_ = true;
    Invalidate();
  }
}

// A failed BeginPaint still counts as handled. The debug outline is 1 pixel of opaque red, drawn
// over the dirty rectangle after Paint has restored its clip.
bool CSkinManagerUI::OnPaint() {
  if (window_ == nullptr)
    return false;
  platform::PaintContext context;
  if (!platform::BeginPaint(window_, context))
    return true;
  cairo_t* cr = cairo_create(context.surface);
  Paint(cr, context.dirty);
  if (attributes_.IsShowUpdateRect())
    CRenderEngine::DrawRect(cr, context.dirty, 1, 0xFFFF0000);
  cairo_destroy(cr);
  platform::EndPaint(window_, context);
  return true;
}

// With no window the client size comes from the target image surface, so a tree can be painted
// off-screen. The layout runs here when flagged, and "windowinit" is sent on the first layout
// only. The dirty area is cut to the client, cleared to transparent with CAIRO_OPERATOR_CLEAR, and
// then painted with OVER. An empty area paints nothing.
void CSkinManagerUI::Paint(cairo_t* cr, const Rect& dirty) {
  Size client = GetClientSize();
  if (window_ == nullptr) {
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE)
      client = {cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)};
  }
  if (root_ && (updateNeeded_ || root_->IsUpdateNeeded())) {
    updateNeeded_ = false;
    root_->SetPos({0, 0, client.cx, client.cy});
    if (!windowInitSent_) {
      windowInitSent_ = true;
      SendNotify(root_.get(), L"windowinit");
    }
  }
  const Rect area = Rect::Intersection(dirty, {0, 0, client.cx, client.cy});
  if (area.IsEmpty())
    return;
  cairo_save(cr);
  cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  if (root_ && root_->IsVisible()) {
    root_->DoPaint(cr, area);
    // Over everything, so that no container clips it.
    if (focusMarkShown_ && focus_ != nullptr && focus_->TakesInput() && focus_->IsVisible() &&
        focus_->IsEnabled())
      focus_->PaintFocusMark(cr);
  }
  cairo_restore(cr);
}

// Measures on the 1×1 context made in the constructor, so text can be measured with no window and
// outside painting.
Size CSkinManagerUI::GetTextSize(std::wstring_view text, int font) const {
  return CRenderEngine::GetTextSize(measureContext_.get(), this, text, font);
}

cairo_t* CSkinManagerUI::GetMeasureContext() const {
  return measureContext_.get();
}

}  // namespace SkinUI
