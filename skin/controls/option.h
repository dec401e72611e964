// COptionUI ("Option"): a button with a persistent selected state. Options that share a
// group name act as radio buttons: selecting one deselects the others of its window. An
// option without a group toggles on every click (the check box).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "skin/controls/button.h"

namespace SkinUI {

class COptionUI : public CButtonUI {
 public:
  std::wstring_view GetClass() const override { return L"Option"; }

  const std::wstring& GetGroup() const { return group_; }
  void SetGroup(std::wstring_view group);
  bool IsSelected() const { return selected_; }
  // Sets the selected state. Selecting a grouped option deselects the others of its group
  // silently; "selectchanged" follows when `notify` is true, except for a grouped option
  // that was deselected.
  virtual void Selected(bool selected, bool notify = true);

  void SetSelectedImage(std::wstring_view image) { SetImage(selectedImage_, image); }
  void SetSelectedHotImage(std::wstring_view image) { SetImage(selectedHotImage_, image); }
  void SetSelectedBkColor(uint32_t color);
  void SetSelectedTextColor(uint32_t color);

  // "click", then a grouped option is selected and an ungrouped one toggles.
  bool Activate() override;

  // --- CControlUI.
  void SetAttribute(std::wstring_view name, std::wstring_view value) override;
  void PaintStatusImage(cairo_t* cr) override;
  void PaintText(cairo_t* cr) override;

 private:
  // Deselects, without notification, the other options of this option's group that are
  // attached to the same manager.
  void DeselectGroupOthers();

  std::wstring group_;
  bool selected_ = false;
  TDrawInfo selectedImage_;
  TDrawInfo selectedHotImage_;
  uint32_t selectedBkColor_ = 0;
  uint32_t selectedTextColor_ = 0;
};

}  // namespace SkinUI
