#pragma once

#include <cairo.h>

#include <filesystem>

namespace skinart {

// One image being drawn: an ARGB surface of a fixed size and its cairo context.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Writes the image as OUT/NAME, creating the folders of NAME.
  void Save(const std::filesystem::path& out, const std::filesystem::path& name) const;

 private:
  int width_;
  int height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

}  // namespace skinart
