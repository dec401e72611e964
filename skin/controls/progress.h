// CProgressUI ("Progress"): a bar whose fore image covers the share of its track that the
// value has reached, left to right or (vertical) bottom to top. 12 pixels high by default.
#pragma once

#include <string_view>

#include "skin/controls/label.h"

namespace SkinUI {

class CProgressUI : public CLabelUI {
 public:
  CProgressUI();

  std::wstring_view GetClass() const override { return L"Progress"; }

  bool IsHorizontal() const { return horizontal_; }
  void SetHorizontal(bool horizontal = true);
  int GetMinValue() const { return min_; }
  void SetMinValue(int min);
  int GetMaxValue() const { return max_; }
  void SetMaxValue(int max);
  // The value as set; it is drawn clamped into [min, max].
  int GetValue() const { return value_; }
  void SetValue(int value);
  void SetForeImage(std::wstring_view image);

  // The rectangle the fore image fills within `item` (a maximum not above the minimum
  // counts as minimum + 1, the value is clamped into the range).
  static Rect ForeRect(const Rect& item, bool horizontal, int min, int max, int value);

  // --- CControlUI.
  void SetAttribute(std::wstring_view name, std::wstring_view value) override;
  void PaintStatusImage(cairo_t* cr) override;

 private:
  bool horizontal_ = true;
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  TDrawInfo foreImage_;
};

}  // namespace SkinUI
