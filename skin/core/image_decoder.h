// Decoding the skin's images into straight RGBA. The skin comes from outside, so every byte
// the decoder allocates is bounded by what the image declares: a small picture whose data
// inflates without end is refused instead of growing the heap.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/geometry.h"

namespace SkinUI {

// Pixels from the decoder, four bytes (R, G, B, A) a pixel, rows top-down without padding.
struct DecodedImage {
  struct Free {
    void operator()(uint8_t* pixels) const;
  };
  std::unique_ptr<uint8_t, Free> pixels;
  int width = 0;
  int height = 0;
};

// The size a PNG declares in its header, without decoding; nullopt when it is none.
std::optional<platform::Size> ReadImageSize(std::string_view bytes);

// Decodes a PNG whose declared sides are at most `maxSide`; nullopt when it is not one, is
// larger, is damaged, or needs more memory than an image of its declared size can.
std::optional<DecodedImage> DecodeImage(std::string_view bytes, int maxSide);

}  // namespace SkinUI
