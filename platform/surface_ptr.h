// Ownership of a cairo surface.
#pragma once

#include <cairo.h>

#include <memory>

#include "platform/geometry.h"

namespace platform {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A window's back buffer of `size` (CAIRO_FORMAT_ARGB32), as the backends make it; null when
// cairo cannot make one.
inline std::shared_ptr<cairo_surface_t> MakeBackBuffer(Size size) {
  std::shared_ptr<cairo_surface_t> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy), SurfaceDeleter());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  return surface;
}

}  // namespace platform
