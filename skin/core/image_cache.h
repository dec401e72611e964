// CImageCache: the decoded images of one manager, by name and by colour, within a byte budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "skin/core/render_engine.h"

namespace SkinUI {

// Images are loaded once from the skin archive and kept for the life of the cache; a
// failure is remembered too. Used on the window's thread.
class CImageCache {
 public:
  // The decoded images of one cache take at most kMaxImageBytes together: an image beyond
  // that, or beyond CRenderEngine::kMaxImageSide, is refused (and logged) unread.
  static constexpr size_t kMaxImageBytes = 128u << 20;

  // Loads (once) with a mask colour; null when not loadable.
  const TImageInfo* AddImage(std::wstring_view name, uint32_t mask);
  size_t GetImageBytes() const { return imageBytes_; }
  const TImageInfo* GetColorImage(uint32_t color);

 private:
  // Whether an image of these bytes fits the limits; says why not in the log.
  bool IsImageAffordable(std::wstring_view name, std::string_view bytes) const;

  std::map<std::wstring, std::unique_ptr<TImageInfo>, std::less<>> images_;
  size_t imageBytes_ = 0;  // decoded bytes of images_
  std::map<uint32_t, std::unique_ptr<TImageInfo>> colorImages_;
};

}  // namespace SkinUI
