/*
 * Owns one cairo image surface and its context, releasing both in the destructor. A context left
 * in error status is torn down at once and reported as an exception.
 */
#include "tools/skinart/canvas.h"

#include <stdexcept>

#include "tools/skinart/png_file.h"

namespace skinart {

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    throw std::runtime_error("cairo could not make an image surface");
  }
}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void Canvas::Save(const std::filesystem::path& out, const std::filesystem::path& name) const {
  WritePng(surface_, out / name);
}

}  // namespace skinart
