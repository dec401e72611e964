/*
 * Holds the skin's fixed colours, each packed as 0xRRGGBB in one integer, with accessors that give
 * each channel as a fraction from 0 to 1 for cairo's colour calls.
 */
#pragma once

#include <cstdint>

namespace skinart {

// The skin's one palette.
struct Colour {
  uint32_t rgb;
  // Each channel is one byte of rgb shifted down and divided by 255; for kBrand 0x0A5FD0, g() is
  // 0x5F / 255, about 0.373.
  double r() const { return ((rgb >> 16) & 0xFF) / 255.0; }
  double g() const { return ((rgb >> 8) & 0xFF) / 255.0; }
  double b() const { return (rgb & 0xFF) / 255.0; }
};

inline constexpr Colour kBrandDeep{0x003B76};
inline constexpr Colour kBrand{0x0A5FD0};
inline constexpr Colour kBrandHot{0x2E7BEA};
inline constexpr Colour kBrandPushed{0x084CA8};
inline constexpr Colour kCanvas{0xFFFFFF};
inline constexpr Colour kCanvasTint{0xEEF4FC};
inline constexpr Colour kTintHot{0xE8EEF7};
inline constexpr Colour kTintPushed{0xD8E3F2};
inline constexpr Colour kText{0x1F2A37};
inline constexpr Colour kTextSecondary{0x5B6675};
inline constexpr Colour kTextDisabled{0x9AA4B2};
inline constexpr Colour kLine{0xDDE3EA};
inline constexpr Colour kFieldLine{0xC9D3DF};
inline constexpr Colour kSuccess{0x1E9E5A};
inline constexpr Colour kWarning{0xE8A317};
inline constexpr Colour kError{0xD64545};
inline constexpr Colour kErrorPushed{0xB83A3A};

}  // namespace skinart
