// Random identifiers in the layout of a GUID.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace platform {

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  std::array<uint8_t, 8> data4;
};

// A version-4 (random) GUID. The bytes come from the system's random source, asked again
// up to ten times while it fails; when it keeps failing they come from a generator seeded
// with the time, the process and the call, so an id is always handed out and never aborts
// the caller.
Guid NewRandomGuid();

// Fills `bytes` completely; false when the source fails.
using RandomSource = bool (*)(std::span<uint8_t> bytes);

// The kernel's random source (getrandom).
bool SystemRandomSource(std::span<uint8_t> bytes);

// Makes NewRandomGuid ask `source` instead of the system's random source and returns the
// source used until now, so that a failing source can be tried.
RandomSource SetRandomSource(RandomSource source);

}  // namespace platform
