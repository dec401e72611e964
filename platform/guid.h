// Random identifiers in the layout of a GUID.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  std::array<uint8_t, 8> data4;
};

// A version-4 (random) GUID from the kernel's random source.
Guid NewRandomGuid();

}  // namespace platform
