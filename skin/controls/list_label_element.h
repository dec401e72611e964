// CListLabelElementUI ("ListLabelElement"): one row of a list, a line of text that can be
// selected and highlighted. A combo box keeps its items as such rows; its drop-down list
// shows copies of them. The row draws itself; the list that holds it decides what a
// pointer or key does.
#pragma once

#include "skin/controls/list_item_style.h"
#include "skin/core/control.h"

namespace SkinUI {

class CListLabelElementUI : public CControlUI {
 public:
  std::wstring_view GetClass() const override { return L"ListLabelElement"; }

  // The look of the list's rows, owned by the list; null: a plain default look.
  void SetStyle(const TListItemStyle* style);
  bool IsSelected() const { return (state_ & kStateSelected) != 0; }
  void Select(bool selected = true);
  bool IsHot() const { return (state_ & kStateHot) != 0; }
  void SetHot(bool hot);

  // The fixed height, or one line of the row's font with a little room.
  Size EstimateSize(Size available) override;
  void SetAttribute(std::wstring_view name, std::wstring_view value) override;
  void PaintBkColor(cairo_t* cr) override;
  void PaintText(cairo_t* cr) override;

 private:
  const TListItemStyle& Style() const;

  const TListItemStyle* style_ = nullptr;
};

}  // namespace SkinUI
