// The shape of a window: the pixels of its rectangle that belong to it, row by row, in
// window coordinates (the window's top-left pixel is 0,0). The shadow follows this shape and
// the display clips the window to it.
#pragma once

#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace platform {

class WindowRegion {
 public:
  // The first and last column inside on one row, both included.
  struct Span {
    int first = 0;
    int last = 0;
    friend bool operator==(const Span&, const Span&) = default;
  };

  // A rounded rectangle as the desktop makes it: `rect` excludes its right and bottom
  // edges, and each corner is a quarter of an ellipse `ellipse` wide and high (clamped to the
  // rectangle). A pixel at a corner belongs to the region when its centre lies within the
  // ellipse. An ellipse under 2 pixels in either direction gives the plain rectangle.
  static WindowRegion RoundRect(const Rect& rect, Size ellipse);
  static WindowRegion Rectangle(const Rect& rect);

  bool Contains(Point point) const;
  // The row's span; none for a row without any pixel inside.
  std::optional<Span> RowSpan(int y) const;
  // The smallest rectangle holding every pixel inside; empty for an empty region.
  Rect Bounds() const { return bounds_; }
  bool IsEmpty() const { return bounds_.IsEmpty(); }

  friend bool operator==(const WindowRegion&, const WindowRegion&) = default;

 private:
  Rect bounds_;
  std::vector<std::optional<Span>> rows_;  // one per row of bounds_, from its top
};

}  // namespace platform
