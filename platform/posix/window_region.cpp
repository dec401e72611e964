#include "platform/window_region.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// Guards the rounding of whole numbers computed through square roots.
constexpr double kEpsilon = 1e-9;

// How far the centre of pixel row or column `index` lies inside the corner band of
// `radius` at either end of [begin, end), from the band's inner end; 0 outside the bands.
double DepthIntoCorner(int index, int begin, int end, double radius) {
  const double centre = index + 0.5;
  if (centre < begin + radius)
    return begin + radius - centre;
  if (centre > end - radius)
    return centre - (end - radius);
  return 0;
}

}  // namespace

WindowRegion WindowRegion::Rectangle(const Rect& rect) {
  return RoundRect(rect, {0, 0});
}

WindowRegion WindowRegion::RoundRect(const Rect& rect, Size ellipse) {
  WindowRegion region;
  if (rect.IsEmpty())
    return region;
  const double rx = std::min(ellipse.cx, rect.Width()) / 2.0;
  const double ry = std::min(ellipse.cy, rect.Height()) / 2.0;
  const bool rounded = rx >= 1 && ry >= 1;
  region.rows_.reserve(rect.Height());
  for (int y = rect.top; y < rect.bottom; ++y) {
    const double depth = rounded ? DepthIntoCorner(y, rect.top, rect.bottom, ry) : 0;
    const double share = 1 - (depth / ry) * (depth / ry);
    if (rounded && share < -kEpsilon) {
      region.rows_.push_back(std::nullopt);
      continue;
    }
    // Half the width of the ellipse at this row's outer edge.
    const double halfWidth = depth > 0 ? rx * std::sqrt(std::max(share, 0.0)) : rx;
    Span span{rect.left, rect.right - 1};
    if (rounded) {
      // Pixels whose centres lie within the ellipse.
      span.first = static_cast<int>(std::ceil(rect.left + rx - halfWidth - 0.5 - kEpsilon));
      span.last = static_cast<int>(std::floor(rect.right - rx + halfWidth - 0.5 + kEpsilon));
    }
    if (span.first > span.last)
      region.rows_.push_back(std::nullopt);
    else
      region.rows_.push_back(span);
  }
  // Trim empty rows so that bounds_ is tight.
  int top = rect.top;
  while (!region.rows_.empty() && !region.rows_.front()) {
    region.rows_.erase(region.rows_.begin());
    ++top;
  }
  while (!region.rows_.empty() && !region.rows_.back())
    region.rows_.pop_back();
  if (region.rows_.empty())
    return WindowRegion{};
  int left = rect.right;
  int right = rect.left;
  for (const std::optional<Span>& span : region.rows_) {
    if (span) {
      left = std::min(left, span->first);
      right = std::max(right, span->last + 1);
    }
  }
  region.bounds_ = {left, top, right, top + static_cast<int>(region.rows_.size())};
  return region;
}

bool WindowRegion::Contains(Point point) const {
  std::optional<Span> span = RowSpan(point.y);
  return span && point.x >= span->first && point.x <= span->last;
}

std::optional<WindowRegion::Span> WindowRegion::RowSpan(int y) const {
  if (y < bounds_.top || y >= bounds_.bottom)
    return std::nullopt;
  return rows_[y - bounds_.top];
}

}  // namespace platform
