#include "skin/layout/vertical_layout.h"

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
  int height = 0;  // the clamped estimate; 0 for a stretchable child
};

int64_t AlignedLeft(int align, const Rect& content, const Rect& pad, int width) {
  switch (align) {
    case kChildAlignCenter:
      // Centred in the content; the padding plays no part.
      return (int64_t{content.left} + content.right) / 2 - width / 2;
    case kChildAlignRight:
      return int64_t{content.right} - pad.right - width;
    default:
      return int64_t{content.left} + pad.left;
  }
}

}  // namespace

void CVerticalLayoutUI::SetPos(const Rect& rc) {
  CControlUI::SetPos(rc);

  // Pass 1: the content rectangle. Scroll bars are never drawn, so none takes room.
  const Rect content = GetContentRect();
  const Size available{content.Width(), content.Height()};

  // Pass 2: estimates. A child whose height estimate is 0 stretches; the others keep their
  // clamped estimate. Every child's padding and the gaps between children are fixed too.
  // Sums are 64-bit: a skin may have many children with sizes at the limit.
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
      const Size ask{
          std::min(WidthLimit(child), ClampExtent(int64_t{available.cx} - pad.left - pad.right)),
          std::min(HeightLimit(child), available.cy)};
      const Size estimate = child.EstimateSize(ask);
      slot.stretchable = estimate.cy == 0;
      if (slot.stretchable)
        ++stretchables;
      else
        slot.height = ClampHeight(child, estimate.cy);
      fixedTotal += int64_t{slot.height} + pad.top + pad.bottom;
      ++flowCount;
    }
    slots.push_back(slot);
  }
  if (flowCount > 1)
    fixedTotal += int64_t{childPadding_} * (flowCount - 1);

  // Pass 3: share what is left among the stretchable children, rounded down.
  const int share = stretchables > 0 ? ClampExtent((available.cy - fixedTotal) / stretchables) : 0;

  // Pass 4: place from the top. The last stretchable child takes all that is left, so the
  // rounding remainder is not lost.
  int64_t y = content.top;
  int64_t remaining = available.cy;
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
    remaining -= pad.top;
    // The fixed sizes of the children after this one, and the gaps before them.
    fixedToCome -= int64_t{pad.top} + slot.height + pad.bottom;
    int height = slot.height;
    if (slot.stretchable) {
      ++stretchSeen;
      height =
          stretchSeen == stretchables ? ClampExtent(remaining - pad.bottom - fixedToCome) : share;
      height = ClampHeight(child, height);
    }
    const int width = ClampWidth(
        child,
        std::min(WidthLimit(child), ClampCoordinate(int64_t{available.cx} - pad.left - pad.right)));
    const int64_t left = AlignedLeft(childAlign_, content, pad, width);
    const int64_t top = y + pad.top;
    child.SetPos(ClampRect(left, top, left + width, top + height));
    y += int64_t{pad.top} + height + pad.bottom + childPadding_;
    remaining -= int64_t{height} + pad.bottom + childPadding_;
    if (flowSeen < flowCount)
      fixedToCome -= childPadding_;
  }
}

}  // namespace SkinUI
