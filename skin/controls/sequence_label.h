// CSequenceLabelUI ("SequenceLabel"): a label that animates a numbered series of images
// as its background; by default a frame every 30 ms, wrapping after the last frame.
#pragma once

#include <string_view>

#include "skin/controls/label.h"
#include "skin/controls/sequence_control.h"

namespace SkinUI {

class CSequenceLabelUI : public TSequenceControl<CLabelUI> {
 public:
  CSequenceLabelUI() : TSequenceControl(30, false) {}

  std::wstring_view GetClass() const override { return L"SequenceLabel"; }
};

}  // namespace SkinUI
