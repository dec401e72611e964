/*
 * Keeps an ordered list of owned child controls and carries the base control's manager,
 * visibility, position, hit test, traversal and painting down to them. The order of items_ is the
 * paint order, first child first, and the reverse of the hit-test order, so the last child is on
 * top. Adding or removing children, or changing the inset, padding or alignment, marks the
 * container with NeedUpdate. The later SetPos then places each visible child inside the content
 * rectangle: floating children by their fixed position and fractions, the others stretched to it
 * minus their padding. Child padding and alignment are only stored here.
 */
#include "skin/core/container.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>

#include "skin/core/attribute_values.h"
#include "skin/core/coordinate_limits.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_manager.h"

namespace SkinUI {

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  // Children go first, while this container is still whole.
  RemoveAll();
}

bool CContainerUI::Add(std::unique_ptr<CControlUI> control) {
  // Appending is AddAt at the current count, the one index past the end that AddAt accepts.
  return AddAt(std::move(control), GetCount());
}

bool CContainerUI::AddAt(std::unique_ptr<CControlUI> control, int index) {
  // Valid indexes run from 0 to GetCount() inclusive: with 3 children, index 3 appends and 4 is
  // refused. On refusal the by-value unique_ptr goes out of scope and the child is destroyed.
  if (!control || index < 0 || index > GetCount())
    return false;
  // The raw pointer is kept before the move, because `control` is empty after the insert.
  CControlUI* child = control.get();
  items_.insert(items_.begin() + index, std::move(control));
  // With a manager, the child and its subtree are handed to it with this container as parent.
  // Without one, only the parent link is set, and no init runs.
  if (manager_ != nullptr)
    manager_->InitControls(child, this);
  else
    child->SetManager(nullptr, this, false);
  // A child added to a hidden container starts hidden through its intern flag, whatever its own
  // visible flag says.
  child->SetInternVisible(IsVisible());
  NeedUpdate();
  return true;
}

bool CContainerUI::Remove(CControlUI* control) {
  // Detach hands ownership back here, and letting it drop destroys the child; false when the
  // control is not a direct child.
  std::unique_ptr<CControlUI> removed = Detach(control);
  return removed != nullptr;
}

void CContainerUI::RemoveAll() {
  // Children are taken from the back, so the indexes of those left never shift; each child's own
  // destructor tells its manager to forget it.
  while (!items_.empty()) {
    // Detach before destroying, so that the child never sees a half-removed parent.
    std::unique_ptr<CControlUI> child = std::move(items_.back());
    items_.pop_back();
    child.reset();
  }
  NeedUpdate();
}

std::unique_ptr<CControlUI> CContainerUI::Detach(CControlUI* control) {
  // Only direct children are found: a grandchild or null gives -1 here and null from Detach.
  const int index = IndexOf(control);
  if (index < 0)
    return nullptr;
  std::unique_ptr<CControlUI> child = std::move(items_[index]);
  items_.erase(items_.begin() + index);
  // Leaving the manager makes it forget the whole subtree.
  child->SetManager(nullptr, nullptr, false);
  NeedUpdate();
  return child;
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount())
    return nullptr;
  return items_[index].get();
}

int CContainerUI::IndexOf(const CControlUI* control) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (items_[i].get() == control)
      return i;
  }
  return -1;
}

void CContainerUI::SetInset(const Rect& inset) {
  // A large inset can leave an empty content rectangle; GetContentRect collapses it instead of
  // inverting it.
  inset_ = ClampRect(inset);
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
  childPadding_ = ClampCoordinate(padding);
  NeedUpdate();
}

void CContainerUI::SetChildAlign(int align) {
  // Alignment values are stored unchecked; SetAttribute only ever passes the named constants.
  childAlign_ = align;
  NeedUpdate();
}

void CContainerUI::SetChildVAlign(int align) {
  childVAlign_ = align;
  NeedUpdate();
}

void CContainerUI::SetManager(CSkinManagerUI* manager, CControlUI* parent, bool init) {
  // Children are attached before the container itself, each with this container as parent, so the
  // whole subtree ends up on one manager.
  for (auto& child : items_)
    child->SetManager(manager, this, init);
  CControlUI::SetManager(manager, parent, init);
}

Rect CContainerUI::GetContentRect() const {
  // The sums are done in 64 bits before clamping, so edges near the coordinate limits cannot
  // overflow. An inset wider than the rectangle collapses to zero size: a rectangle 0..10 wide
  // with insets 8 and 8 gives left 8 and right 2, and right is then raised to 8.
  Rect rc = ClampRect(int64_t{rect_.left} + inset_.left, int64_t{rect_.top} + inset_.top,
                      int64_t{rect_.right} - inset_.right, int64_t{rect_.bottom} - inset_.bottom);
  rc.right = std::max(rc.right, rc.left);
  rc.bottom = std::max(rc.bottom, rc.top);
  return rc;
}

void CContainerUI::SetPos(const Rect& rc) {
  // The base call stores the new rectangle first, and GetContentRect reads rect_, so children are
  // placed from the new one.
  CControlUI::SetPos(rc);
  const Rect content = GetContentRect();
  for (auto& item : items_) {
    CControlUI* child = item.get();
    // Hidden children keep their last position and are not laid out.
    if (!child->IsVisible())
      continue;
    if (child->IsFloat()) {
      SetFloatPos(child, content);
      continue;
    }
    // Example: content 0,0,200,100 and padding 5,5,5,5 give the child 5,5,195,95.
    const Rect& pad = child->GetPadding();
    child->SetPos(ClampRect(int64_t{content.left} + pad.left, int64_t{content.top} + pad.top,
                            int64_t{content.right} - pad.right,
                            int64_t{content.bottom} - pad.bottom));
  }
}

void CContainerUI::SetFloatPos(CControlUI* child, const Rect& content) {
  const Point xy = child->GetFixedXY();
  const Size available{content.Width(), content.Height()};
  Size size = child->EstimateSize(available);
  // A zero estimate on an axis falls back to the fixed size for that axis.
  if (size.cx == 0)
    size.cx = child->GetFixedWidth();
  if (size.cy == 0)
    size.cy = child->GetFixedHeight();
  // An estimate may be anything a control computes: the sums are 64-bit.
  int64_t left = int64_t{content.left} + xy.x;
  int64_t top = int64_t{content.top} + xy.y;
  int64_t right = left + size.cx;
  int64_t bottom = top + size.cy;
  const auto& pct = child->GetFloatPercent();
  // All-zero fractions leave the fixed placement as it is. Example: content at 100,50, 200 by 100,
  // fixed XY 10,5, size 30 by 20 and fractions 0.5,0,0.5,0 give left 110+100=210, right
  // 140+100=240, top 55 and bottom 75.
  if (pct[0] != 0 || pct[1] != 0 || pct[2] != 0 || pct[3] != 0) {
    // Fractions of the parent's size move the fixed rectangle with the parent's edges.
    left += ClampCoordinateFromDouble(available.cx * pct[0]);
    top += ClampCoordinateFromDouble(available.cy * pct[1]);
    right += ClampCoordinateFromDouble(available.cx * pct[2]);
    bottom += ClampCoordinateFromDouble(available.cy * pct[3]);
  }
  child->SetPos(ClampRect(left, top, right, bottom));
}

void CContainerUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  // Children get the container's effective visibility, so showing a container that its own parent
  // keeps hidden still leaves them hidden.
  for (auto& child : items_)
    child->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  for (auto& child : items_)
    child->SetInternVisible(IsVisible());
}

void CContainerUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
}

CControlUI* CContainerUI::FindControlAt(Point pt) {
  if (!IsVisible() || !rect_.Contains(pt))
    return nullptr;
  // The cover lies over everything, so it is asked before the children.
  if (CControlUI* cover = GetCover()) {
    if (CControlUI* hit = cover->FindControlAt(pt))
      return hit;
  }
  // With child hit-testing off, the children are never asked and the container answers for its
  // whole rectangle.
  if (!mouseChild_)
    return mouseEnabled_ ? this : nullptr;
  // Points in the inset band skip the children and fall to the container.
  if (GetContentRect().Contains(pt)) {
    // The last child is painted last, so it is the one on top.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
      if (CControlUI* hit = (*it)->FindControlAt(pt))
        return hit;
    }
  }
  // A point that no child takes lands on the container, unless the container's own mouse flag is
  // off.
  return mouseEnabled_ ? this : nullptr;
}

CControlUI* CContainerUI::ForEachControl(const std::function<bool(CControlUI*)>& visitor) {
  // Pre-order walk: this control and its cover first, then each child's subtree in list order; the
  // first true stops the whole walk.
  if (CControlUI* found = CControlUI::ForEachControl(visitor))
    return found;
  for (auto& child : items_) {
    if (CControlUI* found = child->ForEachControl(visitor))
      return found;
  }
  return nullptr;
}

void CContainerUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (name == L"inset") {
    SetInset(ParseRect(value));
  } else if (name == L"childpadding") {
    SetChildPadding(ParseInt(value));
  } else if (name == L"childalign") {
    // An unrecognised alignment word leaves the current value unchanged.
    if (value == L"left")
      SetChildAlign(kChildAlignLeft);
    else if (value == L"center")
      SetChildAlign(kChildAlignCenter);
    else if (value == L"right")
      SetChildAlign(kChildAlignRight);
  } else if (name == L"childvalign") {
    if (value == L"top")
      SetChildVAlign(kChildAlignTop);
    else if (value == L"vcenter")
      SetChildVAlign(kChildAlignVCenter);
    else if (value == L"bottom")
      SetChildVAlign(kChildAlignBottom);
  } else if (name == L"mousechild") {
    SetMouseChildEnabled(ParseBool(value));
  } else if (name == L"vscrollbar") {
    // The scroll-bar flags are only stored.
    vScrollBar_ = ParseBool(value);
  } else if (name == L"hscrollbar") {
    hScrollBar_ = ParseBool(value);
  } else if (name == L"vscrollbarstyle" || name == L"hscrollbarstyle") {
    // Accepted; no scroll bars are drawn.
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CContainerUI::DoPaint(cairo_t* cr, const Rect& paint) {
  const Rect area = Rect::Intersection(paint, rect_);
  if (area.IsEmpty())
    return;
  // Self first (without the cover), then the children, then the cover on top.
  DoPaintSelf(cr, paint);
  const Rect content = Rect::Intersection(area, GetContentRect());
  if (!content.IsEmpty() && !items_.empty()) {
    // The save/restore pair scopes both clips, so they do not reach the cover.
    cairo_save(cr);
    if (borderRound_.cx > 0 || borderRound_.cy > 0)
      CRenderEngine::ClipRoundRect(cr, rect_, borderRound_);
    cairo_rectangle(cr, content.left, content.top, content.Width(), content.Height());
    cairo_clip(cr);
    for (auto& child : items_) {
      if (!child->IsVisible())
        continue;
      if (Rect::Intersection(content, child->GetPos()).IsEmpty())
        continue;
      // Each child receives the clipped content area, not the caller's paint rectangle.
      child->DoPaint(cr, content);
    }
    cairo_restore(cr);
  }
  // The cover gets the original paint area and is not clipped to the content.
  if (CControlUI* cover = GetCover(); cover != nullptr && cover->IsVisible())
    cover->DoPaint(cr, paint);
}

}  // namespace SkinUI
