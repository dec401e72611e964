// CSkinManagerUI: the per-window owner of a control tree. It keeps the window attributes
// of the skin, its fonts, images and default attribute lists, paints the tree into the
// window, routes input to controls, runs their timers and delivers their notifications.
//
// Everything runs on the thread that owns the window, except SendNotify(..., async=true),
// which any thread may call.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_defs.h"
#include "platform/window_system.h"
#include "skin/core/font_info.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_types.h"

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
  static constexpr int kMaxWindowSide = 8192;
  Size GetInitSize() const { return initSize_; }
  // Resizes the window at once when it exists and has no controls yet.
  bool SetInitSize(int cx, int cy);
  const Rect& GetSizeBox() const { return sizeBox_; }
  bool SetSizeBox(const Rect& rc);
  const Rect& GetCaptionRect() const { return caption_; }
  bool SetCaptionRect(const Rect& rc);
  Size GetRoundCorner() const { return roundCorner_; }
  bool SetRoundCorner(int cx, int cy);
  Size GetMinInfo() const { return minInfo_; }
  bool SetMinInfo(int cx, int cy);
  Size GetMaxInfo() const { return maxInfo_; }
  bool SetMaxInfo(int cx, int cy);
  bool IsShowUpdateRect() const { return showDirty_; }
  void SetShowUpdateRect(bool show) { showDirty_ = show; }
  bool IsNoActivate() const { return noActivate_; }
  void SetNoActivate(bool noActivate) { noActivate_ = noActivate; }
  uint8_t GetOpacity() const { return opacity_; }
  void SetOpacity(uint8_t opacity) { opacity_ = opacity; }
  bool IsLayered() const { return layered_; }
  uint8_t GetLayeredOpacity() const { return layeredOpacity_; }
  void SetLayeredOpacity(uint8_t opacity) { layeredOpacity_ = opacity; }
  const std::wstring& GetLayeredImage() const { return layeredImage_; }
  void SetLayeredImage(std::wstring_view image);
  uint32_t GetDefaultDisabledColor() const { return disabledFontColor_; }
  void SetDefaultDisabledColor(uint32_t color) { disabledFontColor_ = color; }
  uint32_t GetDefaultFontColor() const { return defaultFontColor_; }
  void SetDefaultFontColor(uint32_t color) { defaultFontColor_ = color; }
  uint32_t GetDefaultLinkFontColor() const { return linkFontColor_; }
  void SetDefaultLinkFontColor(uint32_t color) { linkFontColor_ = color; }
  uint32_t GetDefaultLinkHoverFontColor() const { return linkHoverFontColor_; }
  void SetDefaultLinkHoverFontColor(uint32_t color) { linkHoverFontColor_ = color; }
  uint32_t GetDefaultSelectedBkColor() const { return selectedColor_; }
  void SetDefaultSelectedBkColor(uint32_t color) { selectedColor_ = color; }
  // Custom window attributes (names ignoring case); null when not set.
  void SetCustomAttribute(std::wstring_view name, std::wstring_view value);
  const std::wstring* GetCustomAttribute(std::wstring_view name) const;

  // --- Fonts. Ids are the skin's "Font" ids; an unknown id means the default font.
  const TFontInfo& AddFont(int id, std::wstring_view face, int size, bool bold, bool underline,
                           bool italic);
  void SetDefaultFont(std::wstring_view face, int size, bool bold, bool underline, bool italic);
  const TFontInfo& GetDefaultFont() const { return defaultFont_; }
  const TFontInfo& GetFont(int id) const;
  int GetFontHeight(int id) const { return GetFont(id).height; }

  // --- Images, cached by name for the life of the manager. Null when not loadable. The
  // decoded images of one manager take at most kMaxImageBytes together: an image beyond
  // that, or beyond CRenderEngine::kMaxImageSide, is refused (and logged) unread.
  static constexpr size_t kMaxImageBytes = 128u << 20;
  const TImageInfo* GetImage(std::wstring_view name);
  // Loads (once) with a mask colour; `type` is the skin's resource type, kept for the
  // record (every image comes from the skin archive). `shared` is accepted and ignored:
  // each manager keeps its own cache.
  const TImageInfo* AddImage(std::wstring_view name, std::wstring_view type = {}, uint32_t mask = 0,
                             bool shared = false);
  size_t GetImageBytes() const { return imageBytes_; }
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
  // Moves the keyboard focus to the next (or previous) enabled, visible,
  // keyboard-enabled control in tree order, wrapping around.
  bool SetNextTabControl(bool forward = true);
  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured() const { return captured_; }

  // --- Control timers, for controls attached to this manager. A new (control, id) gets
  // native id previous + 1 modulo 255, skipping 0 and native ids still in use.
  bool SetTimer(CControlUI* control, uint32_t id, uint32_t elapseMs);
  bool KillTimer(CControlUI* control, uint32_t id);
  void KillTimer(CControlUI* control);
  void RemoveAllTimers();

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
  struct TimerInfo;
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
  bool OnTimer(uintptr_t nativeId);
  void DrainAsyncNotifications();
  void Deliver(TSkinNotify& msg);
  void SendEvent(CControlUI* control, EventType type, Point pt, uintptr_t wParam = 0,
                 intptr_t lParam = 0, wchar_t key = 0, uint32_t keyState = 0);
  uint32_t NextNativeTimerId() const;
  bool PreMessageHandler(const platform::Message& msg);
  // Whether an image of these bytes fits the limits; says why not in the log.
  bool IsImageAffordable(std::wstring_view name, std::string_view bytes) const;

  HWND window_ = nullptr;
  std::unique_ptr<CControlUI> root_;
  bool updateNeeded_ = false;
  bool windowInitSent_ = false;

  // Window attributes.
  Size initSize_;
  Rect sizeBox_;
  Rect caption_;
  Size roundCorner_;
  Size minInfo_;
  Size maxInfo_;
  bool showDirty_ = false;
  bool noActivate_ = false;
  uint8_t opacity_ = 255;
  bool layered_ = false;
  uint8_t layeredOpacity_ = 255;
  std::wstring layeredImage_;
  uint32_t disabledFontColor_ = 0xFFA7A6AA;
  uint32_t defaultFontColor_ = 0xFF000000;
  uint32_t linkFontColor_ = 0xFF0000FF;
  uint32_t linkHoverFontColor_ = 0xFFD3215F;
  uint32_t selectedColor_ = 0xFFBAE4FF;
  std::vector<std::pair<std::wstring, std::wstring>> customAttributes_;

  TFontInfo defaultFont_;
  std::map<int, TFontInfo> fonts_;
  std::map<std::wstring, std::unique_ptr<TImageInfo>, std::less<>> images_;
  size_t imageBytes_ = 0;  // decoded bytes of images_
  std::map<uint32_t, std::unique_ptr<TImageInfo>> colorImages_;
  std::map<std::wstring, std::wstring, std::less<>> defaultAttributes_;  // lower-case keys

  // Input state. The pointer position is read by SendNotify on any thread.
  std::atomic<uint64_t> mouse_{0};
  bool shiftDown_ = false;
  CControlUI* focus_ = nullptr;
  CControlUI* hover_ = nullptr;
  CControlUI* pressed_ = nullptr;
  bool captured_ = false;

  std::vector<std::unique_ptr<TimerInfo>> timers_;
  uint32_t lastNativeTimerId_ = 0;

  std::vector<Listener<INotifyUI>> notifiers_;
  std::vector<Listener<IMessageFilterUI>> filters_;

  // The queue of asynchronous notifications: filled from any thread.
  std::mutex asyncMutex_;
  std::deque<TSkinNotify> asyncQueue_;
  bool asyncPending_ = false;

  SurfacePtr measureSurface_;
  ContextPtr measureContext_;
};

}  // namespace SkinUI
