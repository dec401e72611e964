// CControlUI: the base of every skin control. It holds the state every control shares
// (identity, placement, size limits, background, border, flags), reads the shared
// attributes, answers the hit test and paints in a fixed order.
//
// Every control follows one order of operations: visibility (IsVisible), size
// (EstimateSize, then SetPos from the parent), hit test (FindControlAt), paint (DoPaint:
// PaintBkColor, PaintBkImage, PaintStatusImage, PaintText, PaintBorder). Subclasses
// override the steps they change and pass every attribute they do not know to their base.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "skin/core/draw_info.h"
#include "skin/core/skin_types.h"

typedef struct _cairo cairo_t;

namespace SkinUI {

class CSkinManagerUI;
class CContainerUI;

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // The element-style class name: "Control", "Label", "Button", ...
  virtual std::wstring_view GetClass() const { return L"Control"; }
  // This control as a container, or null.
  virtual CContainerUI* AsContainer() { return nullptr; }

  // --- Identity and text.
  const std::wstring& GetName() const { return name_; }
  void SetName(std::wstring_view name) { name_ = name; }
  const std::wstring& GetText() const { return text_; }
  virtual void SetText(std::wstring_view text);
  const std::wstring& GetToolTip() const { return tooltip_; }
  void SetToolTip(std::wstring_view tooltip) { tooltip_ = tooltip; }
  const std::wstring& GetUserData() const { return userData_; }
  void SetUserData(std::wstring_view data) { userData_ = data; }
  uintptr_t GetTag() const { return tag_; }
  void SetTag(uintptr_t tag) { tag_ = tag; }

  // --- Tree links. SetManager attaches this control (containers: the subtree); with
  // `init`, DoInit runs after the attachment. Leaving a manager (for another, or none)
  // takes the focus away and makes that manager forget the control.
  CSkinManagerUI* GetManager() const { return manager_; }
  CControlUI* GetParent() const { return parent_; }
  virtual void SetManager(CSkinManagerUI* manager, CControlUI* parent, bool init = true);
  // Called once the control is attached to its window (autostart and the like).
  virtual void DoInit() {}

  // --- Placement and size.
  const Rect& GetPos() const { return rect_; }
  // The item rectangle in client coordinates, given by the parent's layout.
  virtual void SetPos(const Rect& rc);
  int GetWidth() const { return rect_.Width(); }
  int GetHeight() const { return rect_.Height(); }
  const Rect& GetPadding() const { return padding_; }
  void SetPadding(const Rect& padding);
  Point GetFixedXY() const { return fixedXY_; }
  void SetFixedXY(Point xy);
  int GetFixedWidth() const { return fixedWidth_; }
  void SetFixedWidth(int cx);
  int GetFixedHeight() const { return fixedHeight_; }
  void SetFixedHeight(int cy);
  int GetMinWidth() const { return minWidth_; }
  void SetMinWidth(int cx);
  int GetMaxWidth() const { return maxWidth_; }
  void SetMaxWidth(int cx);
  int GetMinHeight() const { return minHeight_; }
  void SetMinHeight(int cy);
  int GetMaxHeight() const { return maxHeight_; }
  void SetMaxHeight(int cy);
  bool IsFloat() const { return float_; }
  void SetFloat(bool isFloat);
  // Float placement relative to the parent's size ("float" with four fractions).
  const std::array<double, 4>& GetFloatPercent() const { return floatPercent_; }
  void SetFloatPercent(const std::array<double, 4>& percent);
  // What the control asks of its parent's layout: its fixed size (0 where not fixed).
  virtual Size EstimateSize(Size available);

  // --- Background and border.
  uint32_t GetBkColor() const { return bkColor_; }
  void SetBkColor(uint32_t color);
  uint32_t GetBkColor2() const { return bkColor2_; }
  void SetBkColor2(uint32_t color);
  uint32_t GetBkColor3() const { return bkColor3_; }
  void SetBkColor3(uint32_t color);
  const std::wstring& GetBkImage() const { return bkImage_.text; }
  void SetBkImage(std::wstring_view image);
  uint32_t GetBorderColor() const { return borderColor_; }
  void SetBorderColor(uint32_t color);
  uint32_t GetFocusBorderColor() const { return focusBorderColor_; }
  void SetFocusBorderColor(uint32_t color);
  const Rect& GetBorderSize() const { return borderSize_; }
  void SetBorderSize(const Rect& size);
  void SetBorderSize(int size) { SetBorderSize(Rect{size, size, size, size}); }
  int GetBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(int style);
  Size GetBorderRound() const { return borderRound_; }
  void SetBorderRound(Size round);

  // --- Flags.
  virtual bool IsVisible() const { return visible_ && internVisible_; }
  virtual void SetVisible(bool visible = true);
  // Visibility imposed by the parent (a hidden container hides its children).
  virtual void SetInternVisible(bool visible = true);
  // The manager's window came on screen or left it (hidden, minimised). Controls whose
  // timers only change what is seen run them while the window and they can be seen.
  virtual void OnWindowShowing(bool showing) { (void)showing; }
  virtual bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled = true);
  bool IsMouseEnabled() const { return mouseEnabled_; }
  virtual void SetMouseEnabled(bool enabled = true) { mouseEnabled_ = enabled; }
  bool IsKeyboardEnabled() const { return keyboardEnabled_; }
  virtual void SetKeyboardEnabled(bool enabled = true) { keyboardEnabled_ = enabled; }
  bool IsFocused() const { return focused_; }
  // Asks the manager for the keyboard focus.
  virtual void SetFocus();
  uint32_t GetState() const { return state_; }
  void SetState(uint32_t state) { state_ = state; }
  // Whether the control takes input of its own (buttons, check boxes, fields, combo
  // boxes): only such controls are stops of the Tab key and show the focus mark.
  virtual bool TakesInput() const { return false; }

  // --- Hit test and traversal. FindControlAt gives the control that takes `pt` (this one
  // or a descendant), or null: hidden controls and points outside give null, so does a
  // control whose mouse flag is off, so that its container takes the point.
  virtual CControlUI* FindControlAt(Point pt);
  // Calls `visitor` on this control and then (containers) every descendant in tree order,
  // until it returns true; gives that control, or null.
  virtual CControlUI* ForEachControl(const std::function<bool(CControlUI*)>& visitor);

  // --- Repainting and layout requests.
  void Invalidate();
  bool IsUpdateNeeded() const { return updateNeeded_; }
  // Lay this control out again (the parent's layout asks it when needed).
  void NeedUpdate();
  // The parent's layout must run again (this control's size changed).
  void NeedParentUpdate();
  void ClearUpdateNeeded() { updateNeeded_ = false; }

  // --- Events from the manager. The base sets the arrow cursor, turns focus changes into
  // "setfocus"/"killfocus" and timer events into "timer" (wParam = the timer id), and
  // hands other events to the parent.
  virtual void DoEvent(TEventUI& event);

  // --- Attributes: exact names; unknown names are ignored.
  virtual void SetAttribute(std::wstring_view name, std::wstring_view value);
  // `a="v" b="w"` (as in a default attribute list); stops at the first malformed pair.
  void ApplyAttributeList(std::wstring_view list);

  // --- Painting. DoPaint paints this control (round-clipped when borderround is set) in
  // the fixed order, then the cover control.
  virtual void DoPaint(cairo_t* cr, const Rect& paint);
  virtual void PaintBkColor(cairo_t* cr);
  virtual void PaintBkImage(cairo_t* cr);
  virtual void PaintStatusImage(cairo_t* cr) { (void)cr; }
  virtual void PaintText(cairo_t* cr) { (void)cr; }
  virtual void PaintBorder(cairo_t* cr);
  // Draws an image attribute within this control and the area being painted.
  bool DrawImage(cairo_t* cr, TDrawInfo& info);
  // The keyboard focus mark: a rounded outline in the accent colour just around the
  // control. The manager paints it over the whole tree, so no parent clips it.
  static constexpr uint32_t kFocusMarkColor = 0xFF0A5FD0;
  static constexpr int kFocusMarkWidth = 2;
  // Pixels the mark reaches beyond the item rectangle.
  static constexpr int kFocusMarkOutset = 3;
  virtual void PaintFocusMark(cairo_t* cr);
  // The area the mark covers, for repainting it.
  virtual Rect FocusMarkArea() const;

  // --- The control's own notification handlers, called before the window's notifiers.
  void OnNotify(NotifyHandler handler) { notifyHandlers_.push_back(std::move(handler)); }
  bool HasNotifyHandlers() const { return !notifyHandlers_.empty(); }
  void InvokeNotifyHandlers(TSkinNotify& msg);

  // --- A control painted on top of this one (the "cover" of a skin element).
  void SetCover(std::unique_ptr<CControlUI> cover);
  CControlUI* GetCover() const { return cover_.get(); }

 protected:
  // The painting steps of this control alone (no cover, no children), round-clipped.
  void DoPaintSelf(cairo_t* cr, const Rect& paint);
  // The area being painted by the current DoPaint (empty outside painting).
  const Rect& GetPaintRect() const { return paintRect_; }

  CSkinManagerUI* manager_ = nullptr;
  CControlUI* parent_ = nullptr;
  std::wstring name_;
  std::wstring text_;
  std::wstring tooltip_;
  std::wstring userData_;
  uintptr_t tag_ = 0;

  Rect rect_;
  Rect paintRect_;
  Rect padding_;
  Point fixedXY_;
  int fixedWidth_ = 0;
  int fixedHeight_ = 0;
  int minWidth_ = 0;
  int minHeight_ = 0;
  int maxWidth_ = 9999;
  int maxHeight_ = 9999;
  bool float_ = false;
  std::array<double, 4> floatPercent_ = {0, 0, 0, 0};

  uint32_t bkColor_ = 0;
  uint32_t bkColor2_ = 0;
  uint32_t bkColor3_ = 0;
  TDrawInfo bkImage_;
  uint32_t borderColor_ = 0;
  uint32_t focusBorderColor_ = 0;
  Rect borderSize_;
  int borderStyle_ = 0;
  Size borderRound_;

  bool visible_ = true;
  bool internVisible_ = true;
  bool enabled_ = true;
  bool mouseEnabled_ = true;
  bool keyboardEnabled_ = true;
  bool focused_ = false;
  bool updateNeeded_ = true;
  uint32_t state_ = 0;

 private:
  void LeaveManager();

  std::vector<NotifyHandler> notifyHandlers_;
  std::unique_ptr<CControlUI> cover_;
};

}  // namespace SkinUI
