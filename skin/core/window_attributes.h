// CWindowAttributes: the window-level values of a skin's "Window" element and its fonts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "skin/core/font_info.h"
#include "skin/core/skin_types.h"

namespace SkinUI {

// Sizes, caption, corners, opacity, default colours, custom attributes and the font table,
// as plain values: the manager applies them to its window. Used on the window's thread.
class CWindowAttributes {
 public:
  CWindowAttributes();

  // Sets a known attribute (names ignoring case); an unknown name is kept as a custom
  // attribute. False when the value was refused.
  bool SetWindowAttribute(std::wstring_view name, std::wstring_view value);
  // The window's sizes and insets are skin input that surfaces and regions are made by:
  // each number must lie within 0..kMaxWindowSide, or the setter refuses the value (false)
  // and the old one stays.
  static constexpr int kMaxWindowSide = 8192;
  Size GetInitSize() const { return initSize_; }
  bool SetInitSize(int cx, int cy);
  const Rect& GetSizeBox() const { return sizeBox_; }
  bool SetSizeBox(const Rect& rc);
  const Rect& GetCaptionRect() const { return caption_; }
  bool SetCaptionRect(const Rect& rc);
  Size GetRoundCorner() const { return roundCorner_; }
  bool SetRoundCorner(int cx, int cy);
  Size GetMinInfo() const { return minInfo_; }
  bool SetMinInfo(int cx, int cy);
  Size GetMaxInfo() const { return maxInfo_; }
  bool SetMaxInfo(int cx, int cy);
  bool IsShowUpdateRect() const { return showDirty_; }
  void SetShowUpdateRect(bool show) { showDirty_ = show; }
  bool IsNoActivate() const { return noActivate_; }
  void SetNoActivate(bool noActivate) { noActivate_ = noActivate; }
  uint8_t GetOpacity() const { return opacity_; }
  void SetOpacity(uint8_t opacity) { opacity_ = opacity; }
  bool IsLayered() const { return layered_; }
  uint8_t GetLayeredOpacity() const { return layeredOpacity_; }
  void SetLayeredOpacity(uint8_t opacity) { layeredOpacity_ = opacity; }
  const std::wstring& GetLayeredImage() const { return layeredImage_; }
  void SetLayeredImage(std::wstring_view image);
  uint32_t GetDefaultDisabledColor() const { return disabledFontColor_; }
  void SetDefaultDisabledColor(uint32_t color) { disabledFontColor_ = color; }
  uint32_t GetDefaultFontColor() const { return defaultFontColor_; }
  void SetDefaultFontColor(uint32_t color) { defaultFontColor_ = color; }
  uint32_t GetDefaultLinkFontColor() const { return linkFontColor_; }
  void SetDefaultLinkFontColor(uint32_t color) { linkFontColor_ = color; }
  uint32_t GetDefaultLinkHoverFontColor() const { return linkHoverFontColor_; }
  void SetDefaultLinkHoverFontColor(uint32_t color) { linkHoverFontColor_ = color; }
  uint32_t GetDefaultSelectedBkColor() const { return selectedColor_; }
  void SetDefaultSelectedBkColor(uint32_t color) { selectedColor_ = color; }
  // Custom window attributes (names ignoring case); null when not set.
  void SetCustomAttribute(std::wstring_view name, std::wstring_view value);
  const std::wstring* GetCustomAttribute(std::wstring_view name) const;

  // Fonts by the skin's "Font" ids; an unknown id means the default font.
  const TFontInfo& AddFont(int id, std::wstring_view face, int size, bool bold, bool underline,
                           bool italic);
  void SetDefaultFont(std::wstring_view face, int size, bool bold, bool underline, bool italic);
  const TFontInfo& GetDefaultFont() const { return defaultFont_; }
  const TFontInfo& GetFont(int id) const;

 private:
  Size initSize_;
  Rect sizeBox_;
  Rect caption_;
  Size roundCorner_;
  Size minInfo_;
  Size maxInfo_;
  bool showDirty_ = false;
  bool noActivate_ = false;
  uint8_t opacity_ = 255;
  bool layered_ = false;
  uint8_t layeredOpacity_ = 255;
  std::wstring layeredImage_;
  uint32_t disabledFontColor_ = 0xFFA7A6AA;
  uint32_t defaultFontColor_ = 0xFF000000;
  uint32_t linkFontColor_ = 0xFF0000FF;
  uint32_t linkHoverFontColor_ = 0xFFD3215F;
  uint32_t selectedColor_ = 0xFFBAE4FF;
  std::vector<std::pair<std::wstring, std::wstring>> customAttributes_;

  TFontInfo defaultFont_;
  std::map<int, TFontInfo> fonts_;
};

}  // namespace SkinUI
