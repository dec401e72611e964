/*
 * Measures, scrolls and places the drop-down's rows. Rows are stacked top-down from the content
 * rectangle's top minus scroll_, each at the height EstimateSize gives for the content width, and
 * scroll_ stays within 0 to MaxScroll whenever it changes.
 */
#include "skin/controls/combo_list.h"

#include <algorithm>
#include <cstdint>

#include "skin/core/coordinate_limits.h"

namespace SkinUI {

int CComboListUI::GetContentHeight() {
  // 64-bit: a long list of tall rows must not overflow.
  int64_t height = int64_t{inset_.top} + inset_.bottom;
  const Size available{GetContentRect().Width(), 9999};
  for (auto& item : items_) {
    if (item->IsVisible())
      height += item->EstimateSize(available).cy;
  }
  // The 64-bit sum is clamped back into a coordinate.
  return ClampCoordinate(height);
}

int CComboListUI::MaxScroll() {
  // Content 300 pixels high in a 200-pixel list gives 100; content that fits gives 0.
  return std::max(0, GetContentHeight() - rect_.Height());
}

void CComboListUI::Scroll(int dy) {
  const int next = std::clamp(scroll_ + dy, 0, MaxScroll());
  if (next == scroll_)
    return;
  scroll_ = next;
  PlaceRows();
  Invalidate();
}

void CComboListUI::EnsureVisible(int index) {
  CControlUI* row = GetItemAt(index);
  if (row == nullptr || !row->IsVisible())
    return;
  const Rect content = GetContentRect();
  const Rect& pos = row->GetPos();
  if (pos.top < content.top)
    Scroll(pos.top - content.top);
  else if (pos.bottom > content.bottom)
    Scroll(pos.bottom - content.bottom);
}

int CComboListUI::RowAt(Point pt) const {
  // Rows scrolled partly out of the content rectangle do not answer for points outside it.
  if (!GetContentRect().Contains(pt))
    return -1;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* row = items_[i].get();
    if (row->IsVisible() && row->GetPos().Contains(pt))
      return i;
  }
  return -1;
}

void CComboListUI::SetPos(const Rect& rc) {
  CControlUI::SetPos(rc);
  // The new height can lower MaxScroll, so the old position is clamped again before rows are
  // placed.
  scroll_ = std::clamp(scroll_, 0, MaxScroll());
  PlaceRows();
}

void CComboListUI::PlaceRows() {
  const Rect content = GetContentRect();
  int64_t y = int64_t{content.top} - scroll_;
  for (auto& item : items_) {
    if (!item->IsVisible())
      continue;
    const int height = item->EstimateSize({content.Width(), 9999}).cy;
    item->SetPos(ClampRect(content.left, y, content.right, y + height));
    y += height;
  }
}

}  // namespace SkinUI
