#include "skin/layout/horizontal_layout.h"

#include <algorithm>
#include <vector>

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

int AlignedTop(int valign, const Rect& content, const Rect& pad, int height) {
  switch (valign) {
    case kChildAlignVCenter:
      // Centred in the content; the padding plays no part.
      return (content.top + content.bottom) / 2 - height / 2;
    case kChildAlignBottom:
      return content.bottom - pad.bottom - height;
    default:
      return content.top + pad.top;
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
  // and the gaps between children are fixed too.
  std::vector<Slot> slots;
  int stretchables = 0;
  int fixedTotal = 0;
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
        const Size ask{
            std::min(WidthLimit(child), available.cx),
            std::min(HeightLimit(child), std::max(available.cy - pad.top - pad.bottom, 0))};
        estimate = child.EstimateSize(ask).cx;
      }
      slot.stretchable = estimate == 0;
      if (slot.stretchable)
        ++stretchables;
      else
        slot.width = ClampWidth(child, estimate);
      fixedTotal += slot.width + pad.left + pad.right;
      ++flowCount;
    }
    slots.push_back(slot);
  }
  if (flowCount > 1)
    fixedTotal += childPadding_ * (flowCount - 1);

  // Pass 3: share what is left among the stretchable children, rounded down.
  const int share = stretchables > 0 ? std::max(0, (available.cx - fixedTotal) / stretchables) : 0;

  // Pass 4: place from the left. The last stretchable child takes all that is left, so the
  // rounding remainder is not lost.
  int x = content.left;
  int remaining = available.cx;
  int fixedToCome = fixedTotal;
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
    fixedToCome -= pad.left + slot.width + pad.right;
    int width = slot.width;
    if (slot.stretchable) {
      ++stretchSeen;
      width =
          stretchSeen == stretchables ? std::max(0, remaining - pad.right - fixedToCome) : share;
      width = ClampWidth(child, width);
    }
    const int height =
        ClampHeight(child, std::min(HeightLimit(child), available.cy - pad.top - pad.bottom));
    const int top = AlignedTop(childVAlign_, content, pad, height);
    const int left = x + pad.left;
    child.SetPos({left, top, left + width, top + height});
    x += pad.left + width + pad.right + childPadding_;
    remaining -= width + pad.right + childPadding_;
    if (flowSeen < flowCount)
      fixedToCome -= childPadding_;
  }
}

}  // namespace SkinUI
