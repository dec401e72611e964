#include "skin/layout/horizontal_layout.h"

namespace SkinUI {

void CHorizontalLayoutUI::SetPos(const Rect& rc) {
  CrossAlign align = CrossAlign::kStart;
  if (childVAlign_ == kChildAlignVCenter)
    align = CrossAlign::kCenter;
  else if (childVAlign_ == kChildAlignBottom)
    align = CrossAlign::kEnd;
  // A child without a fixed width is not asked for an estimate: it stretches.
  LayOut(rc, {kHorizontalAxis, Stretch::kUnlessFixed, align});
}

}  // namespace SkinUI
