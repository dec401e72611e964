// The look shared by the rows of one list (a combo box's "item..." attributes).
#pragma once

#include <cstdint>

#include "platform/win_defs.h"
#include "skin/core/skin_types.h"

namespace SkinUI {

struct TListItemStyle {
  int font = -1;                     // the manager's font id; -1: the default font
  uint32_t textColor = 0;            // 0: the manager's default font colour
  uint32_t hotTextColor = 0;         // 0: as textColor
  uint32_t selectedTextColor = 0;    // 0: as textColor
  uint32_t disabledTextColor = 0;    // 0: the manager's default disabled colour
  uint32_t bkColor = 0;              // 0: none
  uint32_t hotBkColor = 0xFFE5F3FF;  // the row under the pointer
  uint32_t selectedBkColor = 0;      // 0: the manager's default selected colour
  Rect textPadding{6, 0, 6, 0};
  uint32_t textStyle = platform::kDtLeft | platform::kDtVCenter | platform::kDtSingleLine;
};

}  // namespace SkinUI
