#include "skin/core/font_info.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include "platform/text_encoding.h"
#include "skin/core/font_preload.h"

namespace SkinUI {
namespace {

// The faces after the skin's own: the name the skins were drawn with, then the CJK faces
// desktops install (WenQuanYi on Debian's, Noto Sans CJK or Source Han Sans on most others,
// Droid Sans Fallback on some), then the desktop's sans-serif face. Beyond these fontconfig
// falls back glyph by glyph, so a script none of them covers still finds a font that has it.
constexpr std::wstring_view kFallbackFaces =
    L",Microsoft YaHei,WenQuanYi Micro Hei,Noto Sans CJK SC,Source Han Sans SC,"
    L"Droid Sans Fallback,sans-serif";

int MeasureLineHeight(const PangoFontDescription* description) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, kMeasuredText, -1);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return logical.height;
}

}  // namespace

void FontDescriptionDeleter::operator()(PangoFontDescription* description) const {
  pango_font_description_free(description);
}

TFontInfo TFontInfo::Make(std::wstring_view face, int size, bool bold, bool underline,
                          bool italic) {
  TFontInfo font;
  font.face = face.substr(0, 32);
  font.size = size > 0 && size <= kMaxFontSize ? size : kDefaultFontSize;
  font.bold = bold;
  font.underline = underline;
  font.italic = italic;
  const std::wstring families = FamiliesOf(font.face);
  font.description.reset(pango_font_description_new());
  pango_font_description_set_family(font.description.get(), platform::WideToUtf8(families).c_str());
  pango_font_description_set_absolute_size(font.description.get(), font.size * PANGO_SCALE);
  pango_font_description_set_weight(font.description.get(),
                                    bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(font.description.get(),
                                   italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  WaitForPreloadedFonts();
  font.height = MeasureLineHeight(font.description.get());
  return font;
}

std::wstring TFontInfo::FamiliesOf(std::wstring_view face) {
  std::wstring families(face.substr(0, 32));
  families += kFallbackFaces;
  return families;
}

}  // namespace SkinUI
