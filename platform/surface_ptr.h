// Ownership of a cairo surface.
#pragma once

#include <cairo.h>

#include <memory>

namespace platform {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

}  // namespace platform
