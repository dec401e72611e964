// A PNG file decoded for comparing screenshots: cairo's 32-bit pixels.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

namespace test {

class Picture {
 public:
  // Empty (not Valid()) when the file does not decode.
  explicit Picture(const std::string& path);

  bool Valid() const { return surface_ != nullptr; }
  int Width() const;
  int Height() const;
  // The colour at (x, y) as 0xRRGGBB.
  uint32_t At(int x, int y) const;

  // Pixels (of the common area) that differ clearly in some colour channel.
  int DifferingPixels(const Picture& other) const;
  // Share of pixels darker than a dim grey.
  double DarkShare() const;

 private:
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
};

}  // namespace test
