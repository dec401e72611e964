#include "skin/layout/horizontal_layout.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "skin/core/coordinate_limits.h"
#include "skin/layout/layout_limits.h"

namespace SkinUI {
namespace {

// What the estimate pass learnt about one visible child.
struct Slot {
  CControlUI* control = nullptr;
  bool floating = false;
  bool stretchable = false;
  int width = 0;  // the clamped estimate; 0 for a stretchable child
};

int64_t AlignedTop(int valign, const Rect& content, const Rect& pad, int height) {
  switch (valign) {
    case kChildAlignVCenter:
      // Centred in the content; the padding plays no part.
      return (int64_t{content.top} + content.bottom) / 2 - height / 2;
    case kChildAlignBottom:
      return int64_t{content.bottom} - pad.bottom - height;
    default:
      return int64_t{content.top} + pad.top;
  }
}

}  // namespace

void CHorizontalLayoutUI::SetPos(const Rect& rc) {
  CControlUI::SetPos(rc);

  // Pass 1: the content rectangle. Scroll bars are never drawn, so none takes room.
  const Rect content = GetContentRect();
  const Size available{content.Width(), content.Height()};

  // Pass 2: estimates. A child without a fixed width stretches without being asked; one
  // with a fixed width stretches only when its width estimate is 0. Every child's padding
  // and the gaps between children are fixed too. Sums are 64-bit: a skin may have many
  // children with sizes at the limit.
  std::vector<Slot> slots;
  int stretchables = 0;
  int64_t fixedTotal = 0;
  int flowCount = 0;
  for (auto& item : items_) {
    CControlUI& child = *item;
    if (!child.IsVisible())
      continue;
    Slot slot{&child, child.IsFloat()};
    if (!slot.floating) {
      const Rect& pad = child.GetPadding();
      int estimate = 0;
      if (child.GetFixedWidth() != 0) {
        const Size ask{std::min(WidthLimit(child), available.cx),
                       std::min(HeightLimit(child),
                                ClampExtent(int64_t{available.cy} - pad.top - pad.bottom))};
        estimate = child.EstimateSize(ask).cx;
      }
      slot.stretchable = estimate == 0;
      if (slot.stretchable)
        ++stretchables;
      else
        slot.width = ClampWidth(child, estimate);
      fixedTotal += int64_t{slot.width} + pad.left + pad.right;
      ++flowCount;
    }
    slots.push_back(slot);
  }
  if (flowCount > 1)
    fixedTotal += int64_t{childPadding_} * (flowCount - 1);

  // Pass 3: share what is left among the stretchable children, rounded down.
  const int share = stretchables > 0 ? ClampExtent((available.cx - fixedTotal) / stretchables) : 0;

  // Pass 4: place from the left. The last stretchable child takes all that is left, so the
  // rounding remainder is not lost.
  int64_t x = content.left;
  int64_t remaining = available.cx;
  int64_t fixedToCome = fixedTotal;
  int stretchSeen = 0;
  int flowSeen = 0;
  for (const Slot& slot : slots) {
    CControlUI& child = *slot.control;
    if (slot.floating) {
      SetFloatPos(&child, content);
      continue;
    }
    const Rect& pad = child.GetPadding();
    ++flowSeen;
    remaining -= pad.left;
    // The fixed sizes of the children after this one, and the gaps before them.
    fixedToCome -= int64_t{pad.left} + slot.width + pad.right;
    int width = slot.width;
    if (slot.stretchable) {
      ++stretchSeen;
      width =
          stretchSeen == stretchables ? ClampExtent(remaining - pad.right - fixedToCome) : share;
      width = ClampWidth(child, width);
    }
    const int height =
        ClampHeight(child, std::min(HeightLimit(child),
                                    ClampCoordinate(int64_t{available.cy} - pad.top - pad.bottom)));
    const int64_t top = AlignedTop(childVAlign_, content, pad, height);
    const int64_t left = x + pad.left;
    child.SetPos(ClampRect(left, top, left + width, top + height));
    x += int64_t{pad.left} + width + pad.right + childPadding_;
    remaining -= int64_t{width} + pad.right + childPadding_;
    if (flowSeen < flowCount)
      fixedToCome -= childPadding_;
  }
}

}  // namespace SkinUI
