#include "skin/window/shadow_bitmap.h"

#include <algorithm>
#include <cmath>

namespace SkinUI {

namespace {

// The limits of the shadow's parameters (CWndShadow's setters refuse anything beyond them).
constexpr int kMaxSharpness = 20;
constexpr int kMaxExtent = 20;

ShadowParams ClampedParams(const ShadowParams& params) {
  ShadowParams p = params;
  p.darkness = std::clamp(p.darkness, 0, 255);
  p.sharpness = std::clamp(p.sharpness, 0, kMaxSharpness);
  p.size = std::clamp(p.size, -kMaxExtent, kMaxExtent);
  p.xOffset = std::clamp(p.xOffset, -kMaxExtent, kMaxExtent);
  p.yOffset = std::clamp(p.yOffset, -kMaxExtent, kMaxExtent);
  return p;
}

// The window's rows with one empty row above and below, spans clipped to the window.
std::vector<ShadowRowSpan> PaddedRows(platform::Size parentSize,
                                      std::span<const ShadowRowSpan> rows) {
  std::vector<ShadowRowSpan> padded(static_cast<size_t>(parentSize.cy) + 2);
  const size_t count = std::min(rows.size(), static_cast<size_t>(parentSize.cy));
  for (size_t y = 0; y < count; ++y) {
    ShadowRowSpan span{std::max(rows[y].first, 0), std::min(rows[y].last, parentSize.cx - 1)};
    if (!span.IsEmpty())
      padded[y + 1] = span;
  }
  return padded;
}

// One step of shrinking the shape: a pixel stays when its 3 x 3 neighbourhood is inside.
void Erode(std::vector<ShadowRowSpan>& rows) {
  std::vector<ShadowRowSpan> eroded(rows.size());
  for (size_t i = 1; i + 1 < rows.size(); ++i) {
    const ShadowRowSpan& above = rows[i - 1];
    const ShadowRowSpan& row = rows[i];
    const ShadowRowSpan& below = rows[i + 1];
    if (above.IsEmpty() || row.IsEmpty() || below.IsEmpty())
      continue;
    ShadowRowSpan span{std::max({above.first, row.first, below.first}) + 1,
                       std::min({above.last, row.last, below.last}) - 1};
    if (!span.IsEmpty())
      eroded[i] = span;
  }
  rows.swap(eroded);
}

// The round soft brush painted along the shape's edge: (2K + 1)² pixels.
class ShadowKernel {
 public:
  explicit ShadowKernel(const ShadowParams& p)
      : radius_(std::max(p.size, p.sharpness)),
        pixels_(static_cast<size_t>(2 * radius_ + 1) * (2 * radius_ + 1)) {
    const double centre = p.size > p.sharpness ? p.size - p.sharpness : 0;
    for (int dy = -radius_; dy <= radius_; ++dy) {
      for (int dx = -radius_; dx <= radius_; ++dx) {
        const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
        int alpha = 0;
        if (d < centre)
          alpha = p.darkness;
        else if (d <= radius_)
          alpha = static_cast<int>(std::floor((1 - (d - centre) / (p.sharpness + 1)) * p.darkness));
        pixels_[Index(dx, dy)] = PremultipliedShadowColor(p.color, alpha);
      }
    }
  }

  // Keeps the larger of the bitmap's and the brush's value for every pixel of the brush
  // centred on (cx, cy) that lies inside the bitmap.
  void Stamp(ShadowBitmap& bitmap, int cx, int cy) const {
    const int top = std::max(-radius_, -cy);
    const int bottom = std::min(radius_, bitmap.height - 1 - cy);
    const int left = std::max(-radius_, -cx);
    const int right = std::min(radius_, bitmap.width - 1 - cx);
    for (int dy = top; dy <= bottom; ++dy) {
      uint32_t* row = bitmap.pixels.data() + static_cast<size_t>(cy + dy) * bitmap.width;
      for (int dx = left; dx <= right; ++dx)
        row[cx + dx] = std::max(row[cx + dx], pixels_[Index(dx, dy)]);
    }
  }

 private:
  size_t Index(int dx, int dy) const {
    return static_cast<size_t>(dy + radius_) * (2 * radius_ + 1) + (dx + radius_);
  }

  int radius_;
  std::vector<uint32_t> pixels_;
};

// Sets columns first..last of bitmap row y, clipped to the bitmap, to `value`.
void FillSpan(ShadowBitmap& bitmap, int y, int first, int last, uint32_t value) {
  if (y < 0 || y >= bitmap.height)
    return;
  first = std::max(first, 0);
  last = std::min(last, bitmap.width - 1);
  if (first > last)
    return;
  auto row = bitmap.pixels.begin() + static_cast<ptrdiff_t>(y) * bitmap.width;
  std::fill(row + first, row + last + 1, value);
}

// Paints the soft edge: the brush on every pixel of a row that is not covered from above
// and below, i.e. the row's ends as far as they reach beyond its neighbours, and the whole
// row at the top and bottom of the shape.
void StampEdges(ShadowBitmap& bitmap, const std::vector<ShadowRowSpan>& rows, int shift,
                const ShadowKernel& kernel) {
  for (size_t i = 1; i + 1 < rows.size(); ++i) {
    const ShadowRowSpan& row = rows[i];
    if (row.IsEmpty())
      continue;
    const ShadowRowSpan& above = rows[i - 1];
    const ShadowRowSpan& below = rows[i + 1];
    int leftEnd = row.last;
    int rightStart = row.last + 1;
    if (!above.IsEmpty() && !below.IsEmpty()) {
      leftEnd = std::clamp(std::max(above.first, below.first) - 1, row.first, row.last);
      rightStart = std::max(std::clamp(std::min(above.last, below.last) + 1, row.first, row.last),
                            leftEnd + 1);
    }
    const int y = static_cast<int>(i) - 1 + shift;
    for (int x = row.first; x <= leftEnd; ++x)
      kernel.Stamp(bitmap, x + shift, y);
    for (int x = rightStart; x <= row.last; ++x)
      kernel.Stamp(bitmap, x + shift, y);
  }
}

}  // namespace

uint32_t PremultipliedShadowColor(uint32_t color, int alpha) {
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
  const uint32_t red = (color & 0xFF) * a / 255;
  const uint32_t green = ((color >> 8) & 0xFF) * a / 255;
  const uint32_t blue = ((color >> 16) & 0xFF) * a / 255;
  return (a << 24) | (red << 16) | (green << 8) | blue;
}

ShadowBitmap ComputeShadow(platform::Size parentSize, std::span<const ShadowRowSpan> rows,
                           const ShadowParams& params) {
  const ShadowParams p = ClampedParams(params);
  ShadowBitmap bitmap;
  if (parentSize.cx <= 0 || parentSize.cy <= 0)
    return bitmap;
  const int width = parentSize.cx + 2 * p.size;
  const int height = parentSize.cy + 2 * p.size;
  if (width <= 0 || height <= 0)
    return bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.pixels.assign(static_cast<size_t>(width) * height, 0);

  // The shape in shadow coordinates is the window's, moved by `size`; shrinking it by
  // sharpness - size lets the brush end `size` pixels beyond the window.
  const std::vector<ShadowRowSpan> parentRows = PaddedRows(parentSize, rows);
  std::vector<ShadowRowSpan> shape = parentRows;
  for (int i = 0; i < p.sharpness - p.size; ++i)
    Erode(shape);

  StampEdges(bitmap, shape, p.size, ShadowKernel(p));

  const uint32_t dark = PremultipliedShadowColor(p.color, p.darkness);
  for (size_t i = 1; i + 1 < shape.size(); ++i) {
    if (!shape[i].IsEmpty())
      FillSpan(bitmap, static_cast<int>(i) - 1 + p.size, shape[i].first + p.size,
               shape[i].last + p.size, dark);
  }
  // Nothing under the window itself: it may be transparent in places.
  const int holeX = p.size - p.xOffset;
  const int holeY = p.size - p.yOffset;
  for (size_t i = 1; i + 1 < parentRows.size(); ++i) {
    if (!parentRows[i].IsEmpty())
      FillSpan(bitmap, static_cast<int>(i) - 1 + holeY, parentRows[i].first + holeX,
               parentRows[i].last + holeX, 0);
  }
  return bitmap;
}

}  // namespace SkinUI
