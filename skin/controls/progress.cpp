/*
 * Stores the range, value and orientation and repaints on each change. Painting draws the fore
 * image only over the part of the control that ForeRect derives from the current value.
 */
#include "skin/controls/progress.h"

#include <algorithm>
#include <cstdint>

#include "platform/win_defs.h"
#include "skin/core/attribute_values.h"
#include "skin/core/render_engine.h"
#include "skin/core/skin_manager.h"

namespace SkinUI {

CProgressUI::CProgressUI() {
  // Its text defaults to a single centred line.
  textStyle_ = platform::kDtSingleLine | platform::kDtCenter;
  fixedHeight_ = 12;
}

void CProgressUI::SetHorizontal(bool horizontal) {
  if (horizontal_ == horizontal)
    return;
  horizontal_ = horizontal;
  Invalidate();
}

void CProgressUI::SetMinValue(int min) {
  min_ = min;
  Invalidate();
}

void CProgressUI::SetMaxValue(int max) {
  max_ = max;
  Invalidate();
}

void CProgressUI::SetValue(int value) {
  if (value_ == value)
    return;
  value_ = value;
  Invalidate();
}

void CProgressUI::SetForeImage(std::wstring_view image) {
  if (foreImage_.text == image)
    return;
  foreImage_.Set(image);
  Invalidate();
}

Rect CProgressUI::ForeRect(const Rect& item, bool horizontal, int min, int max, int value) {
  // 64-bit: a range near the int limits must not overflow.
  const int64_t low = min;
  // Example: min 0, max 100, value 30, width 200 gives right = left + 60; vertical with height 100
  // moves the top down by 70, so the bottom 30 is filled. With max <= min the bar is either empty
  // or full.
  const int64_t high = max <= min ? low + 1 : max;
  const int64_t v = std::clamp<int64_t>(value, low, high);
  Rect rc = item;
  if (horizontal)
    rc.right = rc.left + static_cast<int>(item.Width() * (v - low) / (high - low));
  else
    rc.top = rc.top + static_cast<int>(item.Height() * (high - v) / (high - low));
  return rc;
}

void CProgressUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (name == L"foreimage") {
    SetForeImage(value);
  } else if (name == L"hor") {
    SetHorizontal(ParseBool(value));
  } else if (name == L"min") {
    SetMinValue(ParseInt(value));
  } else if (name == L"max") {
    SetMaxValue(ParseInt(value));
  } else if (name == L"value") {
    SetValue(ParseInt(value));
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

void CProgressUI::PaintStatusImage(cairo_t* cr) {
  const Rect fore = ForeRect(rect_, horizontal_, min_, max_, value_);
  // At the minimum the rectangle has no width or height, so nothing is drawn.
  if (fore.IsEmpty())
    return;
  CRenderEngine::DrawImageString(cr, manager_, fore, paintRect_, foreImage_);
}

}  // namespace SkinUI
