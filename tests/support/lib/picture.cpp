/*
 * Decodes a PNG through cairo into an image surface and reads its pixels for comparing
 * screenshots. Width and Height return 0 for an invalid picture, so the loops of DifferingPixels
 * and DarkShare do nothing then; At itself checks neither validity nor bounds.
 */
#include "tests/support/lib/picture.h"

#include <algorithm>
#include <cstdlib>

namespace test {

Picture::Picture(const std::string& path)
    : surface_(cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy) {
  // On failure cairo hands back an error surface, not null; resetting destroys it and makes
  // Valid() false.
  if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS)
    surface_.reset();
}

int Picture::Width() const {
  return Valid() ? cairo_image_surface_get_width(surface_.get()) : 0;
}

int Picture::Height() const {
  return Valid() ? cairo_image_surface_get_height(surface_.get()) : 0;
}

uint32_t Picture::At(int x, int y) const {
  const unsigned char* data = cairo_image_surface_get_data(surface_.get());
  const int stride = cairo_image_surface_get_stride(surface_.get());
  // Rows are stride bytes apart, and stride can exceed four times the width, so the row is found
  // in bytes before indexing 32-bit pixels. The mask drops the top (alpha) byte.
  return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
}

int Picture::DifferingPixels(const Picture& other) const {
  int count = 0;
  for (int y = 0; y < std::min(Height(), other.Height()); ++y) {
    for (int x = 0; x < std::min(Width(), other.Width()); ++x) {
      const uint32_t a = At(x, y), b = other.At(x, y);
      for (int shift : {0, 8, 16}) {
        // A pixel counts once when any channel differs by more than 40. For 0x102030 against
        // 0x103F30, green differs by 15, so that pixel is not counted.
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 40) {
          ++count;
          break;
        }
      }
    }
  }
  return count;
}

double Picture::DarkShare() const {
  int dark = 0;
  for (int y = 0; y < Height(); ++y) {
    for (int x = 0; x < Width(); ++x) {
      const uint32_t p = At(x, y);
      // A pixel is dark only when all three channels are below 48.
      if (((p >> 16) & 0xFF) < 48 && ((p >> 8) & 0xFF) < 48 && (p & 0xFF) < 48)
        ++dark;
    }
  }
  // An empty or invalid picture reports 1.0, that is, entirely dark.
  return Width() * Height() == 0 ? 1.0 : double(dark) / (Width() * Height());
}

}  // namespace test
