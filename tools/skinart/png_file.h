#pragma once

#include <cairo.h>

#include <filesystem>
#include <string>
#include <vector>

namespace skinart {

// Writes an image surface as a PNG, losslessly and in the smallest plain form that keeps every
// pixel: an 8-bit palette when the image has at most 256 colours, else RGB or RGBA. The bytes
// depend only on the pixels, so the same drawing always gives the same file.
void WritePng(cairo_surface_t* surface, const std::filesystem::path& path);

// Writes an icon file of square PNG images, `pngs[i]` of `sizes[i]` pixels.
void WriteIco(const std::filesystem::path& path, const std::vector<int>& sizes,
              const std::vector<std::string>& pngs);

}  // namespace skinart
