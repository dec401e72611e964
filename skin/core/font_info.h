// A font the skin registered: a Pango font description and the flags Pango keeps apart.
#pragma once

#include <memory>
#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace SkinUI {

struct FontDescriptionDeleter {
  void operator()(PangoFontDescription* description) const;
};

struct TFontInfo {
  // "<face>,Microsoft YaHei,WenQuanYi Micro Hei" at `size` pixels, so the whole text uses
  // one CJK face wherever the skin's face is missing.
  static TFontInfo Make(std::wstring_view face, int size, bool bold, bool underline, bool italic);

  std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> description;
  std::wstring face;
  int size = 12;  // the character height in pixels
  bool bold = false;
  bool underline = false;
  bool italic = false;
  int height = 0;  // line height in pixels, measured when the font is made
};

}  // namespace SkinUI
