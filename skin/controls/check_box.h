// CCheckBoxUI ("CheckBox"): an option under the check box's class name; without a group it
// toggles on every click.
#pragma once

#include "skin/controls/option.h"

namespace SkinUI {

class CCheckBoxUI : public COptionUI {
 public:
  std::wstring_view GetClass() const override { return L"CheckBox"; }
};

}  // namespace SkinUI
