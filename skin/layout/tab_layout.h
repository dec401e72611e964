// CTabLayoutUI ("TabLayout"): shows one child, the selected page, over its whole content
// rectangle and hides the others. The first visible child added becomes the selected page;
// later ones start hidden. Selecting another page shows and focuses it and sends
// "tabselect" (wParam the new index, lParam the old one).
#pragma once

#include <memory>

#include "skin/core/container.h"

namespace SkinUI {

class CTabLayoutUI : public CContainerUI {
 public:
  std::wstring_view GetClass() const override { return L"TabLayout"; }

  // The selected page's index, or -1 when there is none.
  int GetCurSel() const { return curSel_; }
  // False for an index outside the pages; selecting the current page changes nothing.
  bool SelectItem(int index, bool notify = true);

  // Inserting before the selected page keeps that page selected; removing it selects
  // page 0 (none when no page is left).
  bool AddAt(std::unique_ptr<CControlUI> control, int index) override;
  std::unique_ptr<CControlUI> Detach(CControlUI* control) override;
  void RemoveAll() override;

  void SetPos(const Rect& rc) override;
  // "selectedid": selects that page, with notification.
  void SetAttribute(std::wstring_view name, std::wstring_view value) override;

 private:
  // Makes `index` the selected page: it alone is visible, and it is placed at once.
  void ShowPage(int index);

  int curSel_ = -1;
};

}  // namespace SkinUI
