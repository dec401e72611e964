// CComboDropWindow: the drop-down list of a combo box, a pop-up window under the combo with
// its own manager that shows the combo's items as rows. It never takes the keyboard focus
// (the combo keeps it and hands keys on); it holds the pointer capture while open, so a
// press anywhere outside it closes it.
//
// The object owns itself: it is deleted when its window is destroyed, which Close() does at
// once, or, when called from within the window's own message handling (a row chosen by a
// click), as soon as that handling ends.
#pragma once

#include "platform/window_system.h"
#include "skin/controls/list_item_style.h"
#include "skin/core/skin_manager.h"

namespace SkinUI {

class CComboUI;
class CComboListUI;

class CComboDropWindow : public platform::WindowProcedure {
 public:
  // Opens the list of `combo`; null when it has no item to show or no window could be made.
  static CComboDropWindow* Open(CComboUI* combo);

  // Hides the list at once and forgets the combo; the window goes as described above.
  void Close();

  HWND GetHwnd() const { return window_; }
  CSkinManagerUI& GetManager() { return manager_; }
  // The highlighted row (pointer or keys), or -1.
  int GetHotIndex() const { return hot_; }
  // Moves the highlight to the next (`step` > 0) or previous usable row.
  void MoveHot(int step);
  // Chooses the highlighted row as a click would; false when none is highlighted.
  bool ChooseHot();

  intptr_t HandleMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 private:
  explicit CComboDropWindow(CComboUI* combo);
  ~CComboDropWindow() override;

  // Builds the rows from the combo's items; gives the window rectangle on the screen.
  Rect Build();
  void CopyFonts();
  void DestroyNow();
  bool IsUsableRow(int index) const;
  // The height one wheel step scrolls: a row's.
  int RowStep() const;
  void SetHot(int index);
  void Choose(int index);
  intptr_t Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam);
  void OnPointer(uint32_t message, Point pt);

  CComboUI* combo_;
  HWND window_ = nullptr;
  CSkinManagerUI manager_;
  CComboListUI* list_ = nullptr;  // the manager's root
  TListItemStyle style_;
  int hot_ = -1;
  int pressed_ = -1;
  int depth_ = 0;  // nesting of HandleMessage calls
  bool closing_ = false;
  bool destroying_ = false;
  bool destroyed_ = false;
};

}  // namespace SkinUI
