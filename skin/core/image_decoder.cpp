#include "skin/core/image_decoder.h"

#include <climits>
#include <cstdlib>

namespace SkinUI {
namespace {

// The most one allocation of the decoder may take during the current decode on this
// thread; 0 when no decode runs.
thread_local size_t allocationLimit = 0;

void* BoundedMalloc(size_t size) {
  return size <= allocationLimit ? std::malloc(size) : nullptr;
}

void* BoundedRealloc(void* block, size_t size) {
  return size <= allocationLimit ? std::realloc(block, size) : nullptr;
}

// Sets the limit for one decode and clears it again.
class AllocationBudget {
 public:
  explicit AllocationBudget(size_t limit) { allocationLimit = limit; }
  ~AllocationBudget() { allocationLimit = 0; }
  AllocationBudget(const AllocationBudget&) = delete;
  AllocationBudget& operator=(const AllocationBudget&) = delete;
};

// The largest buffer a sound PNG of this size needs: the inflated rows at 16 bits a channel
// and four channels with a filter byte each (the decoder's output is smaller), and room for
// the decoder's own tables.
size_t LargestAllocation(platform::Size size) {
  const auto width = static_cast<size_t>(size.cx);
  const auto height = static_cast<size_t>(size.cy);
  return height * (width * 8 + 1) + (size_t{1} << 20);
}

}  // namespace
}  // namespace SkinUI

// The decoder is compiled here, private to this file, with its allocations bounded. Only PNG
// is read: the skins carry nothing else, and every other format would be one more parser of
// outside input.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MALLOC(size) SkinUI::BoundedMalloc(size)
#define STBI_REALLOC(block, size) SkinUI::BoundedRealloc(block, size)
#define STBI_FREE(block) std::free(block)
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#pragma clang diagnostic ignored "-Wsign-compare"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <stb_image.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace SkinUI {

void DecodedImage::Free::operator()(uint8_t* pixels) const {
  stbi_image_free(pixels);
}

std::optional<platform::Size> ReadImageSize(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX))
    return std::nullopt;
  int width = 0, height = 0, channels = 0;
  AllocationBudget budget(size_t{1} << 20);
  if (stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                            static_cast<int>(bytes.size()), &width, &height, &channels) == 0)
    return std::nullopt;
  return platform::Size{width, height};
}

std::optional<DecodedImage> DecodeImage(std::string_view bytes, int maxSide) {
  // The declared size first: every allocation of the decode is bounded by it.
  const std::optional<platform::Size> declared = ReadImageSize(bytes);
  if (!declared || declared->cx <= 0 || declared->cy <= 0 || declared->cx > maxSide ||
      declared->cy > maxSide)
    return std::nullopt;
  DecodedImage image;
  int channels = 0;
  {
    AllocationBudget budget(LargestAllocation(*declared));
    image.pixels.reset(stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                             static_cast<int>(bytes.size()), &image.width,
                                             &image.height, &channels, 4));
  }
  if (!image.pixels || image.width != declared->cx || image.height != declared->cy)
    return std::nullopt;
  return image;
}

}  // namespace SkinUI
