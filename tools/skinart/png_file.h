#pragma once

#include <cairo.h>

#include <filesystem>

namespace skinart {

// Writes an image surface as a PNG, losslessly and in the smallest plain form that keeps every
// pixel: an 8-bit palette when the image has at most 256 colours, else RGB or RGBA. The bytes
// depend only on the pixels, so the same drawing always gives the same file.
void WritePng(cairo_surface_t* surface, const std::filesystem::path& path);

}  // namespace skinart
