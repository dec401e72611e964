// CHorizontalLayoutUI ("HorizontalLayout"): places its children side by side from left to
// right. A child without a fixed width stretches; so does one whose width estimate is 0.
// The width left over is shared among the stretchable children, the rounding remainder
// going to the last of them.
#pragma once

#include "skin/layout/box_layout.h"

namespace SkinUI {

class CHorizontalLayoutUI : public CBoxLayoutUI {
 public:
  std::wstring_view GetClass() const override { return L"HorizontalLayout"; }
  void SetPos(const Rect& rc) override;
};

}  // namespace SkinUI
