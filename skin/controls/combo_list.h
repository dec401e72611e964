// CComboListUI: the content of a combo box's drop-down list. It stacks its visible rows
// from the top, each as high as it asks, and scrolls them when they do not all fit.
#pragma once

#include "skin/core/container.h"

namespace SkinUI {

class CComboListUI : public CContainerUI {
 public:
  std::wstring_view GetClass() const override { return L"ComboList"; }

  // The height all visible rows need, insets included.
  int GetContentHeight();
  int GetScrollPos() const { return scroll_; }
  // Scrolls by `dy` pixels (positive: towards the last row), within the rows.
  void Scroll(int dy);
  // Scrolls as little as needed for the row at `index` to show whole.
  void EnsureVisible(int index);
  // The index of the row at `pt`, or -1.
  int RowAt(Point pt) const;

  void SetPos(const Rect& rc) override;

 private:
  int MaxScroll();
  void PlaceRows();

  int scroll_ = 0;
};

}  // namespace SkinUI
