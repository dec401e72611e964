// CVerticalLayoutUI ("VerticalLayout"): stacks its children from top to bottom. Children
// with a height keep it; the height left over is shared among the stretchable children
// (those whose height estimate is 0), the rounding remainder going to the last of them.
#pragma once

#include "skin/layout/box_layout.h"

namespace SkinUI {

class CVerticalLayoutUI : public CBoxLayoutUI {
 public:
  std::wstring_view GetClass() const override { return L"VerticalLayout"; }
  void SetPos(const Rect& rc) override;
};

}  // namespace SkinUI
