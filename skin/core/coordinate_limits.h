// The range of every coordinate and size a control keeps. Skins are outside input and the
// markup accepts any int, so values are brought into a range far beyond any screen: the sum
// of a few of them always fits an int, and so does a text width in Pango units (1024 per
// pixel). Layouts add up their children in 64 bits and store the result through these.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "skin/core/skin_types.h"

namespace SkinUI {

inline constexpr int kMaxCoordinate = 500'000;

inline int ClampCoordinate(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, -kMaxCoordinate, kMaxCoordinate));
}

// A width or height: never negative.
inline int ClampExtent(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, 0, kMaxCoordinate));
}

// A product such as a fraction of a size; NaN gives 0.
inline int ClampCoordinateFromDouble(double value) {
  if (std::isnan(value))
    return 0;
  return static_cast<int>(std::clamp(value, double{-kMaxCoordinate}, double{kMaxCoordinate}));
}

inline Rect ClampRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return {ClampCoordinate(left), ClampCoordinate(top), ClampCoordinate(right),
          ClampCoordinate(bottom)};
}

inline Rect ClampRect(const Rect& rc) {
  return ClampRect(rc.left, rc.top, rc.right, rc.bottom);
}

inline Size ClampSize(Size size) {
  return {ClampCoordinate(size.cx), ClampCoordinate(size.cy)};
}

}  // namespace SkinUI
