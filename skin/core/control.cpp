/*
 * Implements what every control shares: setters that clamp their input and then ask either for a
 * repaint (Invalidate) or for a new layout (NeedParentUpdate), attachment to a skin manager, the
 * hit test, event bubbling, attribute parsing and the fixed painting order. A control may own one
 * cover control, and the manager, position, visibility, hit test, traversal and painting all pass
 * on to it. Painting state flows through paintRect_, which DoPaintSelf sets before the Paint steps
 * read it. The manager pointer may be null, and calls into it here are made only when it is set.
 */
#include "skin/core/control.h"

#include <cairo.h>

#include "skin/core/attribute_values.h"
#include "skin/core/coordinate_limits.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_manager.h"

namespace SkinUI {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
  // Children and the cover forget themselves as they go.
  if (manager_ != nullptr)
    manager_->ForgetControl(this);
}

void CControlUI::SetText(std::wstring_view text) {
  // Equal text is a no-op, so setting the same text again causes no repaint.
  if (text_ == text)
    return;
  text_ = text;
  Invalidate();
}

void CControlUI::SetManager(CSkinManagerUI* manager, CControlUI* parent, bool init) {
  // The cover moves with its owner to the same manager, with this control as its parent.
  if (cover_)
    cover_->SetManager(manager, this, init);
  // Re-attaching to the same manager keeps focus and registration; only a change of manager,
  // including to null, leaves the old one.
  if (manager_ != nullptr && manager_ != manager)
    LeaveManager();
  manager_ = manager;
  parent_ = parent;
  // DoInit runs only with init set and a manager present, so a detach or AddAt's parent-only link
  // never triggers it.
  if (init && manager_ != nullptr)
    DoInit();
}

// Precondition: manager_ is non-null, which its only caller checks.
void CControlUI::LeaveManager() {
  // The focus is given up properly while the control is whole; everything else the
  // manager holds is dropped. Even a brief attachment (the builder's, while attributes are
  // applied) leaves nothing behind.
  if (manager_->GetFocus() == this)
    manager_->SetFocus(nullptr);
  manager_->ForgetControl(this);
}

void CControlUI::SetPos(const Rect& rc) {
  // After clamping, an inverted rectangle collapses to zero width or height at its left or top
  // edge: 50,0,40,10 becomes 50,0,50,10.
  Rect pos = ClampRect(rc);
  if (pos.right < pos.left)
    pos.right = pos.left;
  if (pos.bottom < pos.top)
    pos.bottom = pos.top;
  // An unchanged rectangle is skipped unless a layout was requested, which is how NeedUpdate
  // forces a re-placement.
  if (pos == rect_ && !updateNeeded_)
    return;
  // The old area is taken before rect_ changes, so both where the control was and where it now is
  // get repainted. While the control is focused, that area includes the focus mark.
  const Rect old = focused_ ? FocusMarkArea() : rect_;
  rect_ = pos;
  updateNeeded_ = false;
  if (manager_ != nullptr) {
    manager_->Invalidate(old);
    // The focus mark reaches beyond the control.
    manager_->Invalidate(focused_ ? FocusMarkArea() : rect_);
  }
  if (cover_)
    cover_->SetPos(rect_);
}

void CControlUI::SetPadding(const Rect& padding) {
  // Padding, fixed position, sizes and float settings are read by the parent's layout, so these
  // setters ask the parent to lay out again rather than just repaint.
  padding_ = ClampRect(padding);
  NeedParentUpdate();
}

void CControlUI::SetFixedXY(Point xy) {
  fixedXY_ = {ClampCoordinate(xy.x), ClampCoordinate(xy.y)};
  NeedParentUpdate();
}

void CControlUI::SetFixedWidth(int cx) {
  fixedWidth_ = ClampExtent(cx);
  NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
  fixedHeight_ = ClampExtent(cy);
  NeedParentUpdate();
}

void CControlUI::SetMinWidth(int cx) {
  minWidth_ = ClampExtent(cx);
  NeedParentUpdate();
}

void CControlUI::SetMaxWidth(int cx) {
  maxWidth_ = ClampExtent(cx);
  NeedParentUpdate();
}

void CControlUI::SetMinHeight(int cy) {
  minHeight_ = ClampExtent(cy);
  NeedParentUpdate();
}

void CControlUI::SetMaxHeight(int cy) {
  maxHeight_ = ClampExtent(cy);
  NeedParentUpdate();
}

void CControlUI::SetFloat(bool isFloat) {
  float_ = isFloat;
  NeedParentUpdate();
}

void CControlUI::SetFloatPercent(const std::array<double, 4>& percent) {
  floatPercent_ = percent;
  NeedParentUpdate();
}

Size CControlUI::EstimateSize(Size available) {
  (void)available;
  return {fixedWidth_, fixedHeight_};
}

void CControlUI::SetBkColor(uint32_t color) {
  bkColor_ = color;
  Invalidate();
}

void CControlUI::SetBkColor2(uint32_t color) {
  bkColor2_ = color;
  Invalidate();
}

void CControlUI::SetBkColor3(uint32_t color) {
  bkColor3_ = color;
  Invalidate();
}

void CControlUI::SetBkImage(std::wstring_view image) {
  // An unchanged image string causes no reset and no repaint.
  if (bkImage_.text == image)
    return;
  bkImage_.Set(image);
  Invalidate();
}

void CControlUI::SetBorderColor(uint32_t color) {
  borderColor_ = color;
  Invalidate();
}

void CControlUI::SetFocusBorderColor(uint32_t color) {
  focusBorderColor_ = color;
  Invalidate();
}

void CControlUI::SetBorderSize(const Rect& size) {
  borderSize_ = ClampRect(size);
  Invalidate();
}

void CControlUI::SetBorderStyle(int style) {
  borderStyle_ = style;
  Invalidate();
}

void CControlUI::SetBorderRound(Size round) {
  borderRound_ = ClampSize(round);
  Invalidate();
}

void CControlUI::SetVisible(bool visible) {
  if (visible_ == visible)
    return;
  // Effective visibility (both flags) is compared before and after, so the parent is only re-laid
  // out when what is shown changes. While the parent hides this control, toggling visible_ asks
  // for nothing.
  const bool wasVisible = IsVisible();
  visible_ = visible;
  if (wasVisible != IsVisible())
    NeedParentUpdate();
  // A control that can no longer be seen gives up the keyboard focus.
  if (!IsVisible() && manager_ != nullptr && manager_->GetFocus() == this)
    manager_->SetFocus(nullptr);
  if (cover_)
    cover_->SetInternVisible(IsVisible());
}

void CControlUI::SetInternVisible(bool visible) {
  // There is no early return: the flag is stored and passed to the cover even when unchanged.
  internVisible_ = visible;
  if (!visible && manager_ != nullptr && manager_->GetFocus() == this)
    manager_->SetFocus(nullptr);
  if (cover_)
    cover_->SetInternVisible(IsVisible());
}

void CControlUI::SetEnabled(bool enabled) {
  if (enabled_ == enabled)
    return;
  enabled_ = enabled;
  Invalidate();
  // The focus mark lies outside rect_, which Invalidate alone does not cover.
  if (focused_ && manager_ != nullptr)
    manager_->Invalidate(FocusMarkArea());
}

void CControlUI::SetFocus() {
  if (manager_ != nullptr)
    manager_->SetFocus(this);
}

CControlUI* CControlUI::FindControlAt(Point pt) {
  if (!IsVisible() || !rect_.Contains(pt))
    return nullptr;
  if (cover_) {
    if (CControlUI* hit = cover_->FindControlAt(pt))
      return hit;
  }
  return mouseEnabled_ ? this : nullptr;
}

CControlUI* CControlUI::ForEachControl(const std::function<bool(CControlUI*)>& visitor) {
  // Pre-order walk: this control before its cover; the first true ends the walk.
  if (visitor(this))
    return this;
  return cover_ ? cover_->ForEachControl(visitor) : nullptr;
}

void CControlUI::Invalidate() {
  if (!IsVisible() || manager_ == nullptr)
    return;
  // Only what lies inside every ancestor can show.
  Rect rc = rect_;
  // Example: rect 0,0,100,100 inside a parent at 50,50,80,80 shrinks to 50,50,80,80. A control
  // lying fully outside an ancestor returns without any repaint.
  for (CControlUI* p = parent_; p != nullptr; p = p->parent_) {
    rc = Rect::Intersection(rc, p->GetPos());
    if (rc.IsEmpty())
      return;
  }
  manager_->Invalidate(rc);
}

void CControlUI::NeedUpdate() {
  // A hidden control is not marked for layout.
  if (!IsVisible())
    return;
  updateNeeded_ = true;
  Invalidate();
  if (manager_ != nullptr)
    manager_->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
  // The parent lays out again and repaints its whole rectangle, and a control without a parent
  // re-lays itself; the manager is told in both cases.
  if (parent_ != nullptr) {
    parent_->NeedUpdate();
    parent_->Invalidate();
  } else {
    NeedUpdate();
  }
  if (manager_ != nullptr)
    manager_->NeedUpdate();
}

void CControlUI::DoEvent(TEventUI& event) {
  // Handled types return here, kContextMenu is swallowed without reaching the parent, and any
  // other type bubbles up the parent chain.
  switch (event.type) {
    case EventType::kSetCursor:
      if (manager_ != nullptr && manager_->GetPaintWindow() != nullptr)
        platform::SetCursor(manager_->GetPaintWindow(), platform::Cursor::kArrow);
      return;
    case EventType::kSetFocus:
      // focused_ changes only through these manager events; SetFocus just asks the manager.
      focused_ = true;
      Invalidate();
      if (manager_ != nullptr)
        manager_->SendNotify(this, L"setfocus");
      return;
    case EventType::kKillFocus:
      focused_ = false;
      Invalidate();
      if (manager_ != nullptr)
        manager_->SendNotify(this, L"killfocus");
      return;
    case EventType::kTimer:
      if (manager_ != nullptr)
        manager_->SendNotify(this, L"timer", event.wParam, event.lParam);
      return;
    case EventType::kContextMenu:
      return;
    default:
      break;
  }
  if (parent_ != nullptr)
    parent_->DoEvent(event);
}

void CControlUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (name == L"pos") {
    // Example: pos="10,20,110,60" gives fixed position 10,20, width 100 and height 40; the 64-bit
    // differences keep far-apart edges from overflowing.
    const Rect rc = ParseRect(value);
    SetFixedXY({rc.left, rc.top});
    SetFixedWidth(ClampExtent(int64_t{rc.right} - rc.left));
    SetFixedHeight(ClampExtent(int64_t{rc.bottom} - rc.top));
  } else if (name == L"padding") {
    SetPadding(ParseRect(value));
  } else if (name == L"bkcolor") {
    SetBkColor(ParseColor(value));
  } else if (name == L"bkcolor2") {
    SetBkColor2(ParseColor(value));
  } else if (name == L"bkcolor3") {
    SetBkColor3(ParseColor(value));
  } else if (name == L"bordercolor") {
    SetBorderColor(ParseColor(value));
  } else if (name == L"focusbordercolor") {
    SetFocusBorderColor(ParseColor(value));
  } else if (name == L"bordersize") {
    // Without a comma the value is one width for all four sides: "2" gives 2,2,2,2.
    if (value.find(L',') == std::wstring_view::npos)
      SetBorderSize(ParseInt(value));
    else
      SetBorderSize(ParseRect(value));
  } else if (name == L"borderstyle") {
    SetBorderStyle(ParseInt(value));
  } else if (name == L"borderround") {
    SetBorderRound(ParseSize(value));
  } else if (name == L"bkimage") {
    SetBkImage(value);
  } else if (name == L"width") {
    SetFixedWidth(ParseInt(value));
  } else if (name == L"height") {
    SetFixedHeight(ParseInt(value));
  } else if (name == L"minwidth") {
    SetMinWidth(ParseInt(value));
  } else if (name == L"minheight") {
    SetMinHeight(ParseInt(value));
  } else if (name == L"maxwidth") {
    SetMaxWidth(ParseInt(value));
  } else if (name == L"maxheight") {
    SetMaxHeight(ParseInt(value));
  } else if (name == L"name") {
    SetName(value);
  } else if (name == L"text") {
    SetText(value);
  } else if (name == L"tooltip") {
    SetToolTip(value);
  } else if (name == L"userdata") {
    SetUserData(value);
  } else if (name == L"tag") {
    SetTag(static_cast<uintptr_t>(ParseInt(value)));
  } else if (name == L"enabled") {
    SetEnabled(ParseBool(value));
  } else if (name == L"mouse") {
    SetMouseEnabled(ParseBool(value));
  } else if (name == L"keyboard") {
    SetKeyboardEnabled(ParseBool(value));
  } else if (name == L"visible") {
    SetVisible(ParseBool(value));
  } else if (name == L"float") {
    std::array<double, 4> percent;
    // Four fractions make the control float and store them. Anything else is read as a plain
    // boolean and leaves the stored fractions as they were.
    if (ParseFractions(value, percent)) {
      SetFloat(true);
      SetFloatPercent(percent);
    } else {
      SetFloat(ParseBool(value));
    }
  }
  // "colorhsl", "shortcut", "menu", "virtualwnd" and unknown names: no effect.
}

void CControlUI::ApplyAttributeList(std::wstring_view list) {
  // Each pair is a name, '=', a double quote and a value up to the next quote, so `a="1" b="x"`
  // calls SetAttribute("a","1") and then ("b","x"). A value cannot contain a quote, and pairs
  // applied before a malformed one stay applied.
  size_t pos = 0;
  const size_t end = list.size();
  while (pos < end) {
    // Characters from 1 up to the space count as blanks between pairs.
    while (pos < end && list[pos] > 0 && list[pos] <= L' ')
      ++pos;
    if (pos >= end)
      return;
    const size_t nameStart = pos;
    while (pos < end && list[pos] != L'=' && list[pos] > L' ')
      ++pos;
    const std::wstring_view name = list.substr(nameStart, pos - nameStart);
    if (pos >= end || list[pos] != L'=' || name.empty())
      return;
    ++pos;
    if (pos >= end || list[pos] != L'"')
      return;
    const size_t valueStart = ++pos;
    while (pos < end && list[pos] != L'"')
      ++pos;
    if (pos >= end)
      return;
    SetAttribute(name, list.substr(valueStart, pos - valueStart));
    ++pos;
  }
}

void CControlUI::DoPaint(cairo_t* cr, const Rect& paint) {
  DoPaintSelf(cr, paint);
  if (cover_ && cover_->IsVisible())
    cover_->DoPaint(cr, paint);
}

void CControlUI::DoPaintSelf(cairo_t* cr, const Rect& paint) {
  // paintRect_ is kept for the Paint steps that follow, such as PaintBkColor and DrawImage.
  paintRect_ = Rect::Intersection(paint, rect_);
  if (paintRect_.IsEmpty())
    return;
  cairo_save(cr);
  const bool round = borderRound_.cx > 0 || borderRound_.cy > 0;
  // The round clip covers every step, border included, and the restore removes it.
  if (round)
    CRenderEngine::ClipRoundRect(cr, rect_, borderRound_);
  PaintBkColor(cr);
  PaintBkImage(cr);
  PaintStatusImage(cr);
  PaintText(cr);
  PaintBorder(cr);
  cairo_restore(cr);
}

void CControlUI::PaintBkColor(cairo_t* cr) {
  // Zero means no colour. Without a first colour nothing is painted; without a second, a solid
  // fill covers only the dirty area.
  if (bkColor_ == 0)
    return;
  if (bkColor2_ == 0) {
    CRenderEngine::DrawColor(cr, paintRect_, bkColor_);
    return;
  }
  if (bkColor3_ == 0) {
    // Gradients span the whole rectangle, not the dirty area, so a partial repaint matches the
    // rest.
    CRenderEngine::DrawGradient(cr, rect_, bkColor_, bkColor2_);
    return;
  }
  // Three colours: the first two over the upper half, the last two over the lower half.
  const int middle = rect_.top + rect_.Height() / 2;
  CRenderEngine::DrawGradient(cr, {rect_.left, rect_.top, rect_.right, middle}, bkColor_,
                              bkColor2_);
  CRenderEngine::DrawGradient(cr, {rect_.left, middle, rect_.right, rect_.bottom}, bkColor2_,
                              bkColor3_);
}

void CControlUI::PaintBkImage(cairo_t* cr) {
  DrawImage(cr, bkImage_);
}

Rect CControlUI::FocusMarkArea() const {
  // Example: rect 10,10,50,30 with outset 3 gives 7,7,53,33.
  return {rect_.left - kFocusMarkOutset, rect_.top - kFocusMarkOutset,
          rect_.right + kFocusMarkOutset, rect_.bottom + kFocusMarkOutset};
}

void CControlUI::PaintFocusMark(cairo_t* cr) {
  // One pixel of air between the control and the outline; the corners follow the skin's
  // 6-pixel corners, widened by the outset.
  constexpr int kRadius = 6 + kFocusMarkOutset;
  // The radius is 9, passed as 18 on both axes.
  CRenderEngine::DrawRoundRect(cr, FocusMarkArea(), kFocusMarkWidth, {2 * kRadius, 2 * kRadius},
                               kFocusMarkColor);
}

void CControlUI::PaintBorder(cairo_t* cr) {
  // The focus colour replaces the border colour only while focused, and only when it is set.
  const uint32_t color = (focused_ && focusBorderColor_ != 0) ? focusBorderColor_ : borderColor_;
  if (color == 0)
    return;
  const Rect& b = borderSize_;
  if (b.left <= 0 && b.top <= 0 && b.right <= 0 && b.bottom <= 0)
    return;
  if (borderRound_.cx > 0 || borderRound_.cy > 0) {
    // Rounded borders use the left width for every side.
    CRenderEngine::DrawRoundRect(cr, rect_, b.left, borderRound_, color, borderStyle_);
  } else if (b.left == b.top && b.left == b.right && b.left == b.bottom) {
    CRenderEngine::DrawRect(cr, rect_, b.left, color, borderStyle_);
  } else {
    // Unequal sides are filled as strips inside the rectangle: borders 0,1,0,2 on 0,0,100,40 paint
    // rows 0 to 1 and 38 to 40.
    const Rect& r = rect_;
    if (b.left > 0)
      CRenderEngine::DrawColor(cr, {r.left, r.top, r.left + b.left, r.bottom}, color);
    if (b.top > 0)
      CRenderEngine::DrawColor(cr, {r.left, r.top, r.right, r.top + b.top}, color);
    if (b.right > 0)
      CRenderEngine::DrawColor(cr, {r.right - b.right, r.top, r.right, r.bottom}, color);
    if (b.bottom > 0)
      CRenderEngine::DrawColor(cr, {r.left, r.bottom - b.bottom, r.right, r.bottom}, color);
  }
}

bool CControlUI::DrawImage(cairo_t* cr, TDrawInfo& info) {
  return CRenderEngine::DrawImageString(cr, manager_, rect_, paintRect_, info);
}

void CControlUI::InvokeNotifyHandlers(TSkinNotify& msg) {
  // Handlers run in the order they were added.
  for (auto& handler : notifyHandlers_)
    handler(msg);
}

void CControlUI::SetCover(std::unique_ptr<CControlUI> cover) {
  // Any previous cover is destroyed by the assignment. The new one joins this control's manager,
  // initialised only when there is one, and takes its rectangle at once, since SetPos passes only
  // later changes on.
  cover_ = std::move(cover);
  if (cover_) {
    cover_->SetManager(manager_, this, manager_ != nullptr);
    cover_->SetPos(rect_);
  }
  Invalidate();
}

}  // namespace SkinUI
