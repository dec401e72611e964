// CSkinManagerUI: the per-window owner of a control tree. It keeps the window attributes and
// fonts of the skin (CWindowAttributes), its images (CImageCache) and default attribute
// lists, paints the tree into the window, routes input to controls, runs their timers
// (CControlTimers) and delivers their notifications (CNotifyQueue keeps the asynchronous
// ones); its public calls forward to those members.
//
// Everything runs on the thread that owns the window, except SendNotify(..., async=true),
// which any thread may call.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_defs.h"
#include "platform/window_system.h"
#include "skin/core/control_timers.h"
#include "skin/core/font_info.h"
#include "skin/core/image_cache.h"
#include "skin/core/notify_queue.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_types.h"
#include "skin/core/window_attributes.h"

namespace SkinUI {

// Message that drains the asynchronous notification queue (WM_APP + 1).
inline constexpr uint32_t kWmAsyncNotify = platform::kWmApp + 1;

class CSkinManagerUI {
 public:
  CSkinManagerUI();
  ~CSkinManagerUI();
  CSkinManagerUI(const CSkinManagerUI&) = delete;
  CSkinManagerUI& operator=(const CSkinManagerUI&) = delete;

  void Init(HWND window);
  HWND GetPaintWindow() const { return window_; }
  Size GetClientSize() const;

  // --- Window attributes of the skin's "Window" element (names ignoring case). Unknown
  // names are kept as custom attributes. False when the value was refused.
  bool SetWindowAttribute(std::wstring_view name, std::wstring_view value);
  // The window's sizes and insets are skin input that surfaces and regions are made by:
  // each number must lie within 0..kMaxWindowSide, or the setter refuses the value (false)
  // and the old one stays.
  static constexpr int kMaxWindowSide = CWindowAttributes::kMaxWindowSide;
  Size GetInitSize() const { return attributes_.GetInitSize(); }
  // Resizes the window at once when it exists and has no controls yet.
  bool SetInitSize(int cx, int cy);
  const Rect& GetSizeBox() const { return attributes_.GetSizeBox(); }
  bool SetSizeBox(const Rect& rc) { return attributes_.SetSizeBox(rc); }
  const Rect& GetCaptionRect() const { return attributes_.GetCaptionRect(); }
  bool SetCaptionRect(const Rect& rc) { return attributes_.SetCaptionRect(rc); }
  Size GetRoundCorner() const { return attributes_.GetRoundCorner(); }
  bool SetRoundCorner(int cx, int cy) { return attributes_.SetRoundCorner(cx, cy); }
  Size GetMinInfo() const { return attributes_.GetMinInfo(); }
  bool SetMinInfo(int cx, int cy) { return attributes_.SetMinInfo(cx, cy); }
  Size GetMaxInfo() const { return attributes_.GetMaxInfo(); }
  bool SetMaxInfo(int cx, int cy) { return attributes_.SetMaxInfo(cx, cy); }
  bool IsShowUpdateRect() const { return attributes_.IsShowUpdateRect(); }
  void SetShowUpdateRect(bool show) { attributes_.SetShowUpdateRect(show); }
  bool IsNoActivate() const { return attributes_.IsNoActivate(); }
  void SetNoActivate(bool noActivate) { attributes_.SetNoActivate(noActivate); }
  uint8_t GetOpacity() const { return attributes_.GetOpacity(); }
  void SetOpacity(uint8_t opacity) { attributes_.SetOpacity(opacity); }
  bool IsLayered() const { return attributes_.IsLayered(); }
  uint8_t GetLayeredOpacity() const { return attributes_.GetLayeredOpacity(); }
  void SetLayeredOpacity(uint8_t opacity) { attributes_.SetLayeredOpacity(opacity); }
  const std::wstring& GetLayeredImage() const { return attributes_.GetLayeredImage(); }
  void SetLayeredImage(std::wstring_view image) { attributes_.SetLayeredImage(image); }
  uint32_t GetDefaultDisabledColor() const { return attributes_.GetDefaultDisabledColor(); }
  void SetDefaultDisabledColor(uint32_t color) { attributes_.SetDefaultDisabledColor(color); }
  uint32_t GetDefaultFontColor() const { return attributes_.GetDefaultFontColor(); }
  void SetDefaultFontColor(uint32_t color) { attributes_.SetDefaultFontColor(color); }
  uint32_t GetDefaultLinkFontColor() const { return attributes_.GetDefaultLinkFontColor(); }
  void SetDefaultLinkFontColor(uint32_t color) { attributes_.SetDefaultLinkFontColor(color); }
  uint32_t GetDefaultLinkHoverFontColor() const {
    return attributes_.GetDefaultLinkHoverFontColor();
  }
  void SetDefaultLinkHoverFontColor(uint32_t color) {
    attributes_.SetDefaultLinkHoverFontColor(color);
  }
  uint32_t GetDefaultSelectedBkColor() const { return attributes_.GetDefaultSelectedBkColor(); }
  void SetDefaultSelectedBkColor(uint32_t color) { attributes_.SetDefaultSelectedBkColor(color); }
  // Custom window attributes (names ignoring case); null when not set.
  void SetCustomAttribute(std::wstring_view name, std::wstring_view value) {
    attributes_.SetCustomAttribute(name, value);
  }
  const std::wstring* GetCustomAttribute(std::wstring_view name) const {
    return attributes_.GetCustomAttribute(name);
  }

  // --- Fonts. Ids are the skin's "Font" ids; an unknown id means the default font.
  const TFontInfo& AddFont(int id, std::wstring_view face, int size, bool bold, bool underline,
                           bool italic) {
    return attributes_.AddFont(id, face, size, bold, underline, italic);
  }
  void SetDefaultFont(std::wstring_view face, int size, bool bold, bool underline, bool italic) {
    attributes_.SetDefaultFont(face, size, bold, underline, italic);
  }
  const TFontInfo& GetDefaultFont() const { return attributes_.GetDefaultFont(); }
  const TFontInfo& GetFont(int id) const { return attributes_.GetFont(id); }
  int GetFontHeight(int id) const { return GetFont(id).height; }

  // --- Images, cached by name for the life of the manager. Null when not loadable. The
  // decoded images of one manager take at most kMaxImageBytes together: an image beyond
  // that, or beyond CRenderEngine::kMaxImageSide, is refused (and logged) unread.
  static constexpr size_t kMaxImageBytes = CImageCache::kMaxImageBytes;
  const TImageInfo* GetImage(std::wstring_view name);
  // Loads (once) with a mask colour; `type` is the skin's resource type, kept for the
  // record (every image comes from the skin archive). `shared` is accepted and ignored:
  // each manager keeps its own cache.
  const TImageInfo* AddImage(std::wstring_view name, std::wstring_view type = {}, uint32_t mask = 0,
                             bool shared = false);
  size_t GetImageBytes() const { return images_.GetImageBytes(); }
  const TImageInfo* GetColorImage(uint32_t color);

  // --- Default attribute lists by control class name ("Button"; ignoring case).
  void AddDefaultAttributeList(std::wstring_view className, std::wstring_view list);
  const std::wstring* GetDefaultAttributeList(std::wstring_view className) const;

  // --- The tree. AttachDialog takes the root, attaches every control and lays the tree
  // out on the next paint.
  bool AttachDialog(std::unique_ptr<CControlUI> root);
  CControlUI* GetRoot() const { return root_.get(); }
  // Attaches `control` (and its subtree) to this manager under `parent` and initialises it.
  void InitControls(CControlUI* control, CControlUI* parent = nullptr);
  // Forgets every reference to `control` and its subtree (see ForgetControl).
  void ReapObjects(CControlUI* control);
  // Forgets every reference to this one control: focus, hover, press and capture, its
  // timers, its queued notifications, and its registration as a notifier or message
  // filter. A control calls it when it leaves this manager and when it is destroyed, so
  // the manager never keeps a pointer to a control that is not attached to it.
  void ForgetControl(CControlUI* control);
  CControlUI* FindControl(std::wstring_view name) const;
  CControlUI* FindControl(Point pt) const;

  // --- Focus and capture.
  CControlUI* GetFocus() const { return focus_; }
  void SetFocus(CControlUI* control);
  // Moves the keyboard focus to the next (or previous) control that takes input and is
  // enabled, visible and keyboard-enabled, in tree order (the skin's order), wrapping
  // around; false when there is none.
  bool SetNextTabControl(bool forward = true);
  // The focus mark shows once the keyboard is used and hides again with a mouse press,
  // as desktops do.
  bool IsFocusMarkShown() const { return focusMarkShown_; }
  void ShowFocusMark(bool show);
  // The manager of `window` on this thread, or null.
  static CSkinManagerUI* FromWindow(HWND window);
  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured() const { return captured_; }

  // --- Control timers, for controls attached to this manager. A new (control, id) gets
  // native id previous + 1 modulo 255, skipping 0 and native ids still in use.
  bool SetTimer(CControlUI* control, uint32_t id, uint32_t elapseMs);
  bool KillTimer(CControlUI* control, uint32_t id) { return timers_.KillTimer(control, id); }
  void KillTimer(CControlUI* control) { timers_.KillTimer(control); }
  void RemoveAllTimers() { timers_.RemoveAllTimers(); }
  // The window is shown and not minimised. Every control hears of a change through
  // CControlUI::OnWindowShowing.
  bool IsWindowShowing() const { return windowShown_ && !windowMinimized_; }

  // --- Notifications. An asynchronous one from a sender that is not attached to this
  // manager is dropped: nothing would take it out of the queue when the sender goes.
  // Notifiers and filters that are controls must be attached to this manager; each is
  // forgotten with its control.
  void SendNotify(TSkinNotify& msg, bool async = false, bool allowRepeat = true);
  void SendNotify(CControlUI* sender, std::wstring_view type, uintptr_t wParam = 0,
                  intptr_t lParam = 0, bool async = false);
  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);

  // --- Message filters and the pre-translation of modal loops.
  bool AddMessageFilter(IMessageFilterUI* filter);
  bool RemoveMessageFilter(IMessageFilterUI* filter);
  // Offers a key-down for a window of this thread (or a window it owns) to the filters of
  // the managers of this thread; true when one handled it (the loop then dispatches
  // nothing). Filters see key-downs here and every other message in MessageHandler.
  static bool TranslateMessage(const platform::Message& msg);

  // The window's messages the manager handles; true when handled, with `result`.
  bool MessageHandler(uint32_t msg, uintptr_t wParam, intptr_t lParam, intptr_t& result);

  // --- Painting.
  void Invalidate();
  void Invalidate(const Rect& rc);
  // Lay the tree out again on the next paint.
  void NeedUpdate() { updateNeeded_ = true; }
  bool IsUpdateNeeded() const { return updateNeeded_; }
  // Lays out when needed and paints `dirty` of the tree into `cr` (the window's paint uses
  // it; so can a previewer drawing into its own surface).
  void Paint(cairo_t* cr, const Rect& dirty);

  Point GetMousePos() const;
  // One line of `text` (language tokens applied) in font `font`.
  Size GetTextSize(std::wstring_view text, int font) const;
  // A context for measuring text outside painting.
  cairo_t* GetMeasureContext() const;

 private:
  // A notifier or filter and, when it is a control, that control.
  template <class T>
  struct Listener {
    T* target = nullptr;
    const CControlUI* owner = nullptr;
  };
  template <class T>
  static bool AddListener(std::vector<Listener<T>>& list, T* target, const CSkinManagerUI* self);
  template <class T>
  static bool HasListener(const std::vector<Listener<T>>& list, const T* target);

  bool OnPaint();
  void OnSize(Size size);
  void SetMousePos(Point pt);
  void OnMouseMove(Point pt);
  void OnButtonDown(uint32_t msg, uintptr_t wParam, Point pt);
  void OnButtonUp(Point pt);
  void OnMouseWheel(uintptr_t wParam, intptr_t lParam);
  void OnMouseLeave();
  bool OnSetCursor();
  bool OnKey(uint32_t msg, uintptr_t wParam);
  bool OnSysKey(uintptr_t wParam);
  // Repaints where the focus mark of `control` shows (or showed).
  void InvalidateFocusMark(const CControlUI* control);
  bool OnTimer(uintptr_t nativeId);
  // Follows kWmShowWindow and kWmSize (minimised or not) and tells the controls.
  void TrackWindowShowing(uint32_t msg, uintptr_t wParam);
  void DrainAsyncNotifications();
  void Deliver(TSkinNotify& msg);
  void SendEvent(CControlUI* control, EventType type, Point pt, uintptr_t wParam = 0,
                 intptr_t lParam = 0, wchar_t key = 0, uint32_t keyState = 0);
  bool PreMessageHandler(const platform::Message& msg);
  // Moves the window to the initial size when it has no controls yet.
  void FitWindowToInitSize();

  HWND window_ = nullptr;
  std::unique_ptr<CControlUI> root_;
  bool updateNeeded_ = false;
  bool windowInitSent_ = false;

  CWindowAttributes attributes_;
  CImageCache images_;
  std::map<std::wstring, std::wstring, std::less<>> defaultAttributes_;  // lower-case keys

  // Input state. The pointer position is read by SendNotify on any thread.
  std::atomic<uint64_t> mouse_{0};
  bool shiftDown_ = false;
  CControlUI* focus_ = nullptr;
  bool focusMarkShown_ = false;
  CControlUI* hover_ = nullptr;
  CControlUI* pressed_ = nullptr;
  bool captured_ = false;

  CControlTimers timers_;
  bool windowShown_ = false;
  bool windowMinimized_ = false;

  std::vector<Listener<INotifyUI>> notifiers_;
  std::vector<Listener<IMessageFilterUI>> filters_;

  // The queue of asynchronous notifications: filled from any thread.
  CNotifyQueue asyncQueue_;

  SurfacePtr measureSurface_;
  ContextPtr measureContext_;
};

}  // namespace SkinUI
