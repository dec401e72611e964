// CComboUI ("Combo", "ComboBox"): a box showing the selected one of its items, with a
// drop-down list (CComboDropWindow) to choose another. Its children are the items, rows of
// class CListLabelElementUI; they are never painted or hit inside the box itself.
//
// Attributes: "normalimage", "hotimage", "pushedimage", "focusedimage", "disabledimage",
// "textpadding", "dropbox" (an attribute list for the list's body, e.g. bkcolor, bordersize,
// bordercolor, inset), "dropboxsize" (cx,cy: width, 0 for the combo's own, and the largest
// height), and the rows' look: "itemfont", "itemtextcolor", "itemhottextcolor",
// "itemselectedtextcolor", "itemdisabledtextcolor", "itembkcolor", "itemhotbkcolor",
// "itemselectedbkcolor", "itemtextpadding".
#pragma once

#include "skin/controls/list_item_style.h"
#include "skin/core/container.h"
#include "skin/core/draw_info.h"

namespace SkinUI {

class CComboDropWindow;
class CListLabelElementUI;

class CComboUI : public CContainerUI {
 public:
  // The list's largest height when "dropboxsize" does not give one.
  static constexpr int kDefaultDropHeight = 150;

  CComboUI();
  ~CComboUI() override;

  std::wstring_view GetClass() const override { return L"Combo"; }
  bool TakesInput() const override { return true; }

  // --- Items: only CListLabelElementUI rows are taken. An item added with "selected"
  // becomes the selection when there is none yet (without notification).
  bool AddAt(std::unique_ptr<CControlUI> control, int index) override;
  std::unique_ptr<CControlUI> Detach(CControlUI* control) override;
  void RemoveAll() override;
  // An item's "selected" state was set after it was added (its markup attributes come after
  // it is attached): the same rule as in AddAt, a selected item becomes the selection when
  // there is none yet; an item deselected so leaves none.
  void ItemSelectionChanged(CListLabelElementUI& row);

  // The selected index, or -1.
  int GetCurSel() const { return curSel_; }
  // Selects `index`: nothing happens when it is the selection already; otherwise an open
  // list closes and the previous item is deselected; below 0 or without items that is
  // all (false); beyond the last item the last is taken; a hidden or disabled item fails.
  // The combo takes the focus when asked; with `notify`, "itemselect" is sent with the new
  // index (wParam) and the old one (lParam).
  bool SelectItem(int index, bool takeFocus = false, bool notify = true);

  // --- The drop-down list.
  // Opens the list (a click, Space, Enter, F4 or Alt+Down); false when it cannot open.
  bool Activate();
  bool IsDropped() const { return drop_ != nullptr; }
  void CloseDropDown();
  CComboDropWindow* GetDropWindow() const { return drop_; }
  const TListItemStyle& GetItemStyle() const { return itemStyle_; }
  const std::wstring& GetDropBoxAttributes() const { return dropBoxAttributes_; }
  Size GetDropBoxSize() const { return dropBoxSize_; }

  // --- CControlUI.
  void SetPos(const Rect& rc) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetEnabled(bool enabled = true) override;
  // The box takes every point itself: its items are reached through the list.
  CControlUI* FindControlAt(Point pt) override;
  // Only the box: its items are no focus or tab stops of the window.
  CControlUI* ForEachControl(const std::function<bool(CControlUI*)>& visitor) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(std::wstring_view name, std::wstring_view value) override;
  void DoPaint(cairo_t* cr, const Rect& paint) override;
  void PaintStatusImage(cairo_t* cr) override;
  void PaintText(cairo_t* cr) override;

 private:
  friend class CComboDropWindow;
  // From the list: a row was clicked (or chosen with Enter), or the window went away.
  void OnDropRowChosen(int index);
  void OnDropWindowGone();
  // The next usable item from the selection in direction `step`; -1 when none.
  int NextUsableItem(int step) const;
  void OnKeyDown(uint32_t key);
  void SetStateFlag(uint32_t flag, bool on);

  int curSel_ = -1;
  CComboDropWindow* drop_ = nullptr;
  TListItemStyle itemStyle_;
  std::wstring dropBoxAttributes_;
  Size dropBoxSize_{0, kDefaultDropHeight};
  Rect textPadding_{4, 0, 4, 0};
  TDrawInfo normalImage_;
  TDrawInfo hotImage_;
  TDrawInfo pushedImage_;
  TDrawInfo focusedImage_;
  TDrawInfo disabledImage_;
};

}  // namespace SkinUI
