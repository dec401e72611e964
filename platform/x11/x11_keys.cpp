/*
 * Maps X key symbols to the desktop's virtual-key codes. Letters, digits, F1 to F12 and the Alt
 * and Meta keys are computed from ranges. Every other known key is found by binary search in a
 * table that is built and sorted at compile time, and any other key maps to 0.
 */
#include "platform/x11/x11_keys.h"

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/win_defs.h"

namespace platform::x11 {
namespace {

// Keys whose virtual key is not a letter, digit or function key, sorted by key symbol.
constexpr auto kTable = [] {
  // The array's size matches its 60 entries: an extra entry would not compile, and a missing one
  // would leave a zero pair that sorts first. ISO_Left_Tab and the keypad keys share codes with
  // their main-block counterparts.
  std::array<std::pair<unsigned long, uint32_t>, 60> table{{
      {XK_space, kVkSpace},
      {XK_apostrophe, kVkOem7},
      {XK_comma, kVkOemComma},
      {XK_minus, kVkOemMinus},
      {XK_period, kVkOemPeriod},
      {XK_slash, kVkOem2},
      {XK_semicolon, kVkOem1},
      {XK_equal, kVkOemPlus},
      {XK_bracketleft, kVkOem4},
      {XK_backslash, kVkOem5},
      {XK_bracketright, kVkOem6},
      {XK_grave, kVkOem3},
      {XK_BackSpace, kVkBack},
      {XK_Tab, kVkTab},
      {XK_ISO_Left_Tab, kVkTab},
      {XK_Return, kVkReturn},
      {XK_Pause, kVkPause},
      {XK_Escape, kVkEscape},
      {XK_Home, kVkHome},
      {XK_Left, kVkLeft},
      {XK_Up, kVkUp},
      {XK_Right, kVkRight},
      {XK_Down, kVkDown},
      {XK_Page_Up, kVkPrior},
      {XK_Page_Down, kVkNext},
      {XK_End, kVkEnd},
      {XK_Insert, kVkInsert},
      {XK_Num_Lock, kVkNumLock},
      {XK_KP_Enter, kVkReturn},
      {XK_KP_Home, kVkHome},
      {XK_KP_Left, kVkLeft},
      {XK_KP_Up, kVkUp},
      {XK_KP_Right, kVkRight},
      {XK_KP_Down, kVkDown},
      {XK_KP_Page_Up, kVkPrior},
      {XK_KP_Page_Down, kVkNext},
      {XK_KP_End, kVkEnd},
      {XK_KP_Insert, kVkInsert},
      {XK_KP_Delete, kVkDelete},
      {XK_KP_Multiply, kVkMultiply},
      {XK_KP_Add, kVkAdd},
      {XK_KP_Subtract, kVkSubtract},
      {XK_KP_Decimal, kVkDecimal},
      {XK_KP_Divide, kVkDivide},
      {XK_KP_0, kVkNumpad0},
      {XK_KP_1, kVkNumpad0 + 1},
      {XK_KP_2, kVkNumpad0 + 2},
      {XK_KP_3, kVkNumpad0 + 3},
      {XK_KP_4, kVkNumpad0 + 4},
      {XK_KP_5, kVkNumpad0 + 5},
      {XK_KP_6, kVkNumpad0 + 6},
      {XK_KP_7, kVkNumpad0 + 7},
      {XK_KP_8, kVkNumpad0 + 8},
      {XK_KP_9, kVkNumpad0 + 9},
      {XK_Shift_L, kVkShift},
      {XK_Shift_R, kVkShift},
      {XK_Control_L, kVkControl},
      {XK_Control_R, kVkControl},
      {XK_Caps_Lock, kVkCapital},
      {XK_Delete, kVkDelete},
  }};
  // Sorting at compile time lets lower_bound search the table, so entries may be listed in any
  // order.
  std::sort(table.begin(), table.end());
  return table;
}();

}  // namespace

uint32_t VirtualKeyOf(unsigned long keysym) {
  // Lowercase letters map to the uppercase code: XK_c is two past XK_a, so it gives 'A' + 2 = 'C'.
  if (keysym >= XK_a && keysym <= XK_z)
    return static_cast<uint32_t>('A' + (keysym - XK_a));
  // Uppercase-letter and digit keysyms already equal the ASCII codes these virtual keys use, so
  // they are returned as they are.
  if (keysym >= XK_A && keysym <= XK_Z)
    return static_cast<uint32_t>(keysym);
  if (keysym >= XK_0 && keysym <= XK_9)
    return static_cast<uint32_t>(keysym);
  // XK_F5 gives kVkF1 + 4; F13 and above find no table entry and give 0.
  if (keysym >= XK_F1 && keysym <= XK_F12)
    return static_cast<uint32_t>(kVkF1 + (keysym - XK_F1));
  if (keysym == XK_Alt_L || keysym == XK_Alt_R || keysym == XK_Meta_L || keysym == XK_Meta_R)
    return kVkMenu;
  // Searching for (keysym, 0) finds the first pair with that keysym, because no virtual key is
  // below 0; the key is compared before its code is used.
  auto it = std::lower_bound(kTable.begin(), kTable.end(), std::make_pair(keysym, uint32_t{0}));
  return it != kTable.end() && it->first == keysym ? it->second : 0;
}

}  // namespace platform::x11
