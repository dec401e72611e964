/*
 * Maps childAlign_ to a cross alignment and stacks the children top to bottom, stretching those
 * whose height estimate is 0.
 */
#include "skin/layout/vertical_layout.h"

namespace SkinUI {

void CVerticalLayoutUI::SetPos(const Rect& rc) {
  CrossAlign align = CrossAlign::kStart;
  if (childAlign_ == kChildAlignCenter)
    align = CrossAlign::kCenter;
  else if (childAlign_ == kChildAlignRight)
    align = CrossAlign::kEnd;
  LayOut(rc, {kVerticalAxis, Stretch::kZeroEstimate, align});
}

}  // namespace SkinUI
