// CSequenceButtonUI ("SequenceButton"): a button that animates a numbered series of images
// as its background; by default a frame every 60 ms, travelling back and forth.
#pragma once

#include <string_view>

#include "skin/controls/button.h"
#include "skin/controls/sequence_control.h"

namespace SkinUI {

class CSequenceButtonUI : public TSequenceControl<CButtonUI> {
 public:
  CSequenceButtonUI() : TSequenceControl(60, true) {}

  std::wstring_view GetClass() const override { return L"SequenceButton"; }
};

}  // namespace SkinUI
