// CImageCache: loading, budgeting and caching of skin images.
#include "skin/core/image_cache.h"

#include <algorithm>
#include <optional>

#include "skin/archive/skin_resources.h"
#include "utils/debug_log.h"

namespace SkinUI {
namespace {

// Images are outside input too; this is far above any skin's image.
constexpr size_t kMaxImageFileSize = 64u << 20;

// The bytes of a decoded image of `size` (ARGB32, without padding).
size_t DecodedBytes(Size size) {
  return static_cast<size_t>(std::max(size.cx, 0)) * static_cast<size_t>(std::max(size.cy, 0)) * 4;
}

}  // namespace

const TImageInfo* CImageCache::AddImage(std::wstring_view name, uint32_t mask) {
  if (name.empty())
    return nullptr;
  if (auto it = images_.find(name); it != images_.end())
    return it->second.get();
  std::string bytes;
  std::string error;
  std::unique_ptr<TImageInfo> image;
  if (ReadResourceFile(name, bytes, error, kMaxImageFileSize) && IsImageAffordable(name, bytes)) {
    image = CRenderEngine::LoadImage(bytes, mask);
    if (!image)
      KT_LOG(L"CImageCache::AddImage", __LINE__,
             L"image %ls refused: not a PNG, damaged, or larger inside than it declares\r\n",
             std::wstring(name).c_str());
  }
  if (image)
    imageBytes_ += DecodedBytes(Size{image->width, image->height});
  // A failure is remembered too: the archive does not change while the process runs.
  return images_.emplace(std::wstring(name), std::move(image)).first->second.get();
}

bool CImageCache::IsImageAffordable(std::wstring_view name, std::string_view bytes) const {
  const std::optional<Size> size = CRenderEngine::ReadImageSize(bytes);
  if (!size)
    return true;  // not an image: the decoder says no on its own
  const std::wstring image(name);
  if (size->cx > CRenderEngine::kMaxImageSide || size->cy > CRenderEngine::kMaxImageSide) {
    KT_LOG(L"CImageCache::AddImage", __LINE__,
           L"image %ls refused: it declares %d x %d pixels, beyond %d per side\r\n", image.c_str(),
           size->cx, size->cy, CRenderEngine::kMaxImageSide);
    return false;
  }
  if (DecodedBytes(*size) > kMaxImageBytes - imageBytes_) {
    KT_LOG(L"CImageCache::AddImage", __LINE__,
           L"image %ls refused: the window's images would take more than %zu MiB\r\n",
           image.c_str(), kMaxImageBytes >> 20);
    return false;
  }
  return true;
}

const TImageInfo* CImageCache::GetColorImage(uint32_t color) {
  auto& image = colorImages_[color];
  if (!image)
    image = CRenderEngine::MakeColorImage(color);
  return image.get();
}

}  // namespace SkinUI
