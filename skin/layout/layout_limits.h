// The size limits every layout applies to a child: its fixed size where it has one, else
// its maximum, and its minimum and maximum size.
#pragma once

#include <algorithm>

#include "skin/core/control.h"

namespace SkinUI {

// The widest the child may be: its fixed width, or its maximum width when not fixed.
inline int WidthLimit(const CControlUI& child) {
  return child.GetFixedWidth() != 0 ? child.GetFixedWidth() : child.GetMaxWidth();
}

inline int HeightLimit(const CControlUI& child) {
  return child.GetFixedHeight() != 0 ? child.GetFixedHeight() : child.GetMaxHeight();
}

// Into [minimum, maximum]; the minimum wins when the two cross.
inline int ClampWidth(const CControlUI& child, int cx) {
  return std::max(std::min(cx, child.GetMaxWidth()), child.GetMinWidth());
}

inline int ClampHeight(const CControlUI& child, int cy) {
  return std::max(std::min(cy, child.GetMaxHeight()), child.GetMinHeight());
}

}  // namespace SkinUI
