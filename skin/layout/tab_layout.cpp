/*
 * Keeps one selected page shown, and keeps its index curSel_ correct as pages are added, detached
 * or removed. ShowPage sets curSel_, makes that page alone visible, and re-places the layout when
 * it has a rectangle. SetPos then sizes only that page, within the content less its padding, and
 * puts it at that area's top-left corner.
 */
#include "skin/layout/tab_layout.h"

#include <algorithm>
#include <cstdint>

#include "skin/core/attribute_values.h"
#include "skin/core/coordinate_limits.h"
#include "skin/core/skin_manager.h"
#include "skin/layout/layout_limits.h"

namespace SkinUI {

bool CTabLayoutUI::SelectItem(int index, bool notify) {
  if (index < 0 || index >= GetCount())
    return false;
  // This returns before ShowPage, so re-selecting the current page sends no notification and does
  // not move the focus.
  if (index == curSel_)
    return true;
  const int old = curSel_;
  ShowPage(index);
  if (manager_ != nullptr) {
    items_[index]->SetFocus();
    if (notify)
      manager_->SendNotify(this, L"tabselect", static_cast<uintptr_t>(index), old);
  }
  return true;
}

bool CTabLayoutUI::AddAt(std::unique_ptr<CControlUI> control, int index) {
  if (!control)
    return false;
  CControlUI* page = control.get();
  // Its own visibility, before this container's visibility is passed down to it.
  const bool wantsShowing = page->IsVisible();
  if (!CContainerUI::AddAt(std::move(control), index))
    return false;
  // When nothing is selected, the first visible page added becomes the selection and stays
  // visible; every other new page is hidden.
  if (curSel_ < 0 && wantsShowing) {
    curSel_ = index;
    return true;
  }
  // An insert at or before the selection shifts it by one: with page 1 selected, an insert at 0
  // makes the selection 2.
  if (curSel_ >= 0 && index <= curSel_)
    ++curSel_;
  page->SetVisible(false);
  return true;
}

std::unique_ptr<CControlUI> CTabLayoutUI::Detach(CControlUI* control) {
  const int index = IndexOf(control);
  std::unique_ptr<CControlUI> removed = CContainerUI::Detach(control);
  if (!removed)
    return nullptr;
  // With page 2 selected, detaching page 1 moves the selection to 1. Detaching page 2 clears it,
  // and ShowPage(0) then selects the new first page.
  if (index < curSel_) {
    --curSel_;
  } else if (index == curSel_) {
    curSel_ = -1;
    if (GetCount() > 0)
      ShowPage(0);
  }
  return removed;
}

void CTabLayoutUI::RemoveAll() {
  CContainerUI::RemoveAll();
  curSel_ = -1;
}

void CTabLayoutUI::ShowPage(int index) {
  curSel_ = index;
  for (int i = 0; i < GetCount(); ++i)
    items_[i]->SetVisible(i == index);
  NeedUpdate();
  if (!rect_.IsEmpty())
    SetPos(rect_);
}

void CTabLayoutUI::SetPos(const Rect& rc) {
  CControlUI::SetPos(rc);
  CControlUI* page = GetItemAt(curSel_);
  if (page == nullptr || !page->IsVisible())
    return;

  // Pass 1: the content rectangle.
  const Rect content = GetContentRect();
  if (page->IsFloat()) {
    SetFloatPos(page, content);
    return;
  }

  // Pass 2: the page's area, the content less the page's padding.
  const Rect& pad = page->GetPadding();
  const Size available{ClampExtent(int64_t{content.Width()} - pad.left - pad.right),
                       ClampExtent(int64_t{content.Height()} - pad.top - pad.bottom)};

  // Pass 3: its size: the estimate, or the whole area where the estimate is 0.
  const Size estimate = page->EstimateSize(available);
  // An estimate of 0 takes the whole area, for example 180 for content 200 wide with paddings of
  // 10 and 10. ClampWidth then brings that into the page's minimum and maximum.
  const int width = ClampWidth(*page, estimate.cx != 0 ? estimate.cx : available.cx);
  const int height = ClampHeight(*page, estimate.cy != 0 ? estimate.cy : available.cy);

  // Pass 4: place it at the area's top-left corner.
  const int64_t left = int64_t{content.left} + pad.left;
  const int64_t top = int64_t{content.top} + pad.top;
  page->SetPos(ClampRect(left, top, left + width, top + height));
}

void CTabLayoutUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (name == L"selectedid")
    SelectItem(ParseInt(value));
  else
    CContainerUI::SetAttribute(name, value);
}

}  // namespace SkinUI
