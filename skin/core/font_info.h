// A font the skin registered: a Pango font description and the flags Pango keeps apart.
#pragma once

#include <memory>
#include <string>
#include <string_view>

typedef struct _PangoFontDescription PangoFontDescription;

namespace SkinUI {

struct FontDescriptionDeleter {
  void operator()(PangoFontDescription* description) const;
};

// The face a window uses until its skin names one, and the text a line height is measured
// with.
inline constexpr std::wstring_view kDefaultFontFace = L"微软雅黑";
inline constexpr int kDefaultFontSize = 12;
// Sizes are skin input: beyond this (far above any skin's text) the default size is used.
inline constexpr int kMaxFontSize = 1024;
inline constexpr char kMeasuredText[] = "Ag\xe4\xb8\xad";

struct TFontInfo {
  // "<face>,Microsoft YaHei,WenQuanYi Micro Hei,..." (the CJK faces of common desktops, then
  // sans-serif) at `size` pixels, so the whole text uses one CJK face wherever the skin's face
  // is missing. A size outside 1..kMaxFontSize is
  // kDefaultFontSize.
  static TFontInfo Make(std::wstring_view face, int size, bool bold, bool underline, bool italic);
  // The family list of a face: the face, then the fallbacks.
  static std::wstring FamiliesOf(std::wstring_view face);

  std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> description;
  std::wstring face;
  int size = 12;  // the character height in pixels
  bool bold = false;
  bool underline = false;
  bool italic = false;
  int height = 0;  // line height in pixels, measured when the font is made
};

}  // namespace SkinUI
