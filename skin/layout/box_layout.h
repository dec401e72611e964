// CBoxLayoutUI: the placing routine of the horizontal and vertical layouts, over an axis.
#pragma once

#include <cstdint>
#include <vector>

#include "skin/core/container.h"
#include "skin/layout/layout_axis.h"

namespace SkinUI {

// Places the visible children one after the other along the axis, each with its padding
// and the child padding between them. Children that do not stretch keep their clamped
// estimate; the room left over is shared among the stretchable ones, rounded down, the
// last of them taking the remainder. Across the axis each child takes the content minus
// its padding (within its limits), aligned as the layout says. Sums are 64-bit and every
// result goes through the coordinate clamps: a skin may have many children with sizes at
// the limit.
class CBoxLayoutUI : public CContainerUI {
 protected:
  // Where a child sits across the axis.
  enum class CrossAlign { kStart, kCenter, kEnd };
  // Which children stretch: those whose estimate along the axis is 0, or (kUnlessFixed)
  // also those without a fixed size along the axis, which are then not asked at all.
  enum class Stretch { kZeroEstimate, kUnlessFixed };
  struct Rules {
    LayoutAxis axis;
    Stretch stretch = Stretch::kZeroEstimate;
    CrossAlign align = CrossAlign::kStart;
  };

  void LayOut(const Rect& rc, const Rules& rules);

 private:
  // What the estimate pass learnt about one visible child.
  struct Slot {
    CControlUI* control = nullptr;
    bool floating = false;
    bool stretchable = false;
    int extent = 0;  // the clamped estimate along the axis; 0 for a stretchable child
  };
  // What the estimate pass learnt about all of them.
  struct Plan {
    std::vector<Slot> slots;
    int stretchables = 0;
    int64_t fixedTotal = 0;  // fixed sizes, paddings and gaps along the axis
    int flowCount = 0;       // the children that are not floating
  };

  static int64_t AlignedCrossStart(CrossAlign align, const LayoutAxis& axis, const Rect& content,
                                   const Rect& pad, int size);
  Plan Estimate(const Rules& rules, Size available) const;
  void Place(const Rules& rules, const Plan& plan, const Rect& content);
};

}  // namespace SkinUI
