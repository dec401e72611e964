// LayoutAxis: the coordinates of rectangles, sizes and child limits along and across a box.
#pragma once

#include <cstdint>

#include "skin/core/control.h"
#include "skin/core/coordinate_limits.h"
#include "skin/layout/layout_limits.h"

namespace SkinUI {

// The direction a box layout places its children in. "Main" is the coordinate along it
// (x for a horizontal box), "cross" the one across it; "start" and "end" are the lower and
// the higher edge. A padding rectangle reads like any other rectangle.
struct LayoutAxis {
  bool horizontal = true;

  int Main(Size size) const { return horizontal ? size.cx : size.cy; }
  int Cross(Size size) const { return horizontal ? size.cy : size.cx; }
  int MainStart(const Rect& rc) const { return horizontal ? rc.left : rc.top; }
  int MainEnd(const Rect& rc) const { return horizontal ? rc.right : rc.bottom; }
  int CrossStart(const Rect& rc) const { return horizontal ? rc.top : rc.left; }
  int CrossEnd(const Rect& rc) const { return horizontal ? rc.bottom : rc.right; }

  Size MakeSize(int main, int cross) const {
    return horizontal ? Size{main, cross} : Size{cross, main};
  }
  // Clamped to the coordinate range.
  Rect MakeRect(int64_t mainStart, int64_t crossStart, int64_t mainEnd, int64_t crossEnd) const {
    return horizontal ? ClampRect(mainStart, crossStart, mainEnd, crossEnd)
                      : ClampRect(crossStart, mainStart, crossEnd, mainEnd);
  }

  // The child's size limits (layout_limits.h) along and across.
  int FixedMain(const CControlUI& child) const {
    return horizontal ? child.GetFixedWidth() : child.GetFixedHeight();
  }
  int MainLimit(const CControlUI& child) const {
    return horizontal ? WidthLimit(child) : HeightLimit(child);
  }
  int CrossLimit(const CControlUI& child) const {
    return horizontal ? HeightLimit(child) : WidthLimit(child);
  }
  int ClampMain(const CControlUI& child, int value) const {
    return horizontal ? ClampWidth(child, value) : ClampHeight(child, value);
  }
  int ClampCross(const CControlUI& child, int value) const {
    return horizontal ? ClampHeight(child, value) : ClampWidth(child, value);
  }
};

inline constexpr LayoutAxis kHorizontalAxis{true};
inline constexpr LayoutAxis kVerticalAxis{false};

}  // namespace SkinUI
