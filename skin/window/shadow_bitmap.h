// The computed drop shadow: a soft-edged bitmap that follows the shape of its window.
//
// The window's shape comes as one span per row (first and last column inside its region).
// The shadow's bitmap is the window's size grown by `size` on every side; the shape is
// shrunk so that, once its edge is painted with a round soft brush, it reaches `size` pixels
// beyond the window, fully dark inside and fading over about `sharpness` pixels. Nothing is
// drawn under the window itself, so a window with transparent parts never shows its own
// shadow through them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/geometry.h"

namespace SkinUI {

// The columns `first` to `last` (both inside) of one row; empty when last < first.
struct ShadowRowSpan {
  int first = 0;
  int last = -1;

  bool IsEmpty() const { return last < first; }
  friend bool operator==(const ShadowRowSpan&, const ShadowRowSpan&) = default;
};

struct ShadowParams {
  uint32_t color = 0;  // COLORREF order: red in the low byte, then green, then blue
  int darkness = 150;  // alpha of the fully dark part, 0-255
  int sharpness = 5;   // width of the soft edge, 0-20
  int size = 0;        // extent beyond the window on every side, -20..20
  int xOffset = 5;     // shift of the shadow relative to the window, -20..20 each
  int yOffset = 5;
};

// Premultiplied BGRA pixels (a 32-bit value: alpha in the top byte, then red, green, blue),
// rows top-down without padding: the layout of a CAIRO_FORMAT_ARGB32 surface.
struct ShadowBitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// `color` (COLORREF) at `alpha` as a premultiplied BGRA value.
uint32_t PremultipliedShadowColor(uint32_t color, int alpha);

// The shadow of a window of `parentSize` whose region has `rows` (one per window row; a
// missing row is empty). A window without a region has no rows and so an empty shadow: a
// zeroed bitmap of the shadow's size. A shadow size of zero or less in either direction
// gives a bitmap without pixels. The parameters are taken as given; out-of-range values
// only change the picture, never reach outside the bitmap.
ShadowBitmap ComputeShadow(platform::Size parentSize, std::span<const ShadowRowSpan> rows,
                           const ShadowParams& params);

}  // namespace SkinUI
