// The desktop's virtual-key codes for X key symbols.
#pragma once

#include <cstdint>

namespace platform::x11 {

// The virtual key of `keysym` (an X KeySym); 0 for a key without one.
uint32_t VirtualKeyOf(unsigned long keysym);

}  // namespace platform::x11
