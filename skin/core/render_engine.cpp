/*
 * Draws skin graphics with cairo and Pango. Decoded PNGs and solid colours become premultiplied
 * ARGB32 surfaces, images are painted as nine-grids, and shapes are filled or stroked.
 * DrawImageString resolves a TDrawInfo to an image through the manager, then DrawImage cuts the
 * source and destination into 3x3 cells that DrawCell paints. Text goes through MakeLayout or
 * Pango markup into DrawLayout, which applies the kDt* flags and either measures into rc or draws.
 * Each routine saves and restores the cairo state around its own clip, source and dash.
 */
#include "skin/core/render_engine.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>

#include "platform/text_encoding.h"
#include "platform/win_defs.h"
#include "skin/archive/skin_resources.h"
#include "skin/core/draw_info.h"
#include "skin/core/image_decoder.h"
#include "skin/core/skin_manager.h"

namespace SkinUI {
namespace {

// Colours are 0xAARRGGBB: 0x80FF0000 gives rgba(1, 0, 0, 128/255). With withAlpha false the top
// byte is ignored and the colour is opaque.
void SetSourceColor(cairo_t* cr, uint32_t color, bool withAlpha = true) {
  const double a = withAlpha ? ((color >> 24) & 0xFF) / 255.0 : 1.0;
  cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                        (color & 0xFF) / 255.0, a);
}

// Dashes scale with the pen: dash is 3 units on and 1 off, dot is 1 on and 1 off. Any other style
// leaves the line solid, and widths below 1 use a unit of 1.
void SetPenStyle(cairo_t* cr, int width, int style) {
  const double unit = std::max(width, 1);
  if (style == kPenDash) {
    const double dash[] = {3 * unit, unit};
    cairo_set_dash(cr, dash, 2, 0);
  } else if (style == kPenDot) {
    const double dot[] = {unit, unit};
    cairo_set_dash(cr, dot, 2, 0);
  }
}

// Radii are capped at half the sides: w = 10 with rx = 8 gives rx = 5. If either radius is 0 or
// less, the path is a plain rectangle.
void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Quarter ellipses drawn as scaled arcs.
  auto corner = [&](double cx, double cy, double from, double to) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, to);
    cairo_restore(cr);
  };
  constexpr double kPi = 3.14159265358979323846;
  // A new sub-path keeps the shape from joining an earlier current point. The corners run
  // clockwise from the top-right.
  cairo_new_sub_path(cr);
  corner(x + w - rx, y + ry, -kPi / 2, 0);
  corner(x + w - rx, y + h - ry, 0, kPi / 2);
  corner(x + rx, y + h - ry, kPi / 2, kPi);
  corner(x + rx, y + ry, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// One cell of a nine-grid: `src` of the image into `dst`.
void DrawCell(cairo_t* cr, cairo_surface_t* image, const Rect& src, const Rect& dst, bool xtiled,
              bool ytiled, double alpha) {
  // Empty cells come from zero insets, and they are skipped.
  if (src.IsEmpty() || dst.IsEmpty())
    return;
  cairo_surface_t* cell =
      cairo_surface_create_for_rectangle(image, src.left, src.top, src.Width(), src.Height());
  cairo_save(cr);
  cairo_rectangle(cr, dst.left, dst.top, dst.Width(), dst.Height());
  cairo_clip(cr);
  cairo_translate(cr, dst.left, dst.top);
  // Stretching divides the sides: a source 10 wide into a cell 25 wide scales by 2.5. A tiled axis
  // stays 1:1 and relies on the repeat extend to fill the cell.
  cairo_scale(cr, xtiled ? 1.0 : static_cast<double>(dst.Width()) / src.Width(),
              ytiled ? 1.0 : static_cast<double>(dst.Height()) / src.Height());
  cairo_set_source_surface(cr, cell, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  // Pad keeps a stretched cell from blending with its neighbours at its edges.
  cairo_pattern_set_extend(pattern, xtiled || ytiled ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
  // Full opacity takes the plain paint; anything less paints with the fade.
  if (alpha >= 1.0)
    cairo_paint(cr);
  else
    cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  cairo_surface_destroy(cell);
}

// The caller owns the returned layout and must unref it; DrawLayout and GetTextSize do so.
PangoLayout* MakeLayout(cairo_t* cr, const TFontInfo& font, const std::string& utf8) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, font.description.get());
  if (font.underline) {
    // Underline is not part of the font description, so it is added as an attribute. The layout
    // takes its own reference, which is why the list is unreffed here.
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
  }
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  return layout;
}

}  // namespace

void SurfaceDeleter::operator()(cairo_surface_t* surface) const {
  cairo_surface_destroy(surface);
}

void ContextDeleter::operator()(cairo_t* cr) const {
  cairo_destroy(cr);
}

std::optional<Size> CRenderEngine::ReadImageSize(std::string_view bytes) {
  return SkinUI::ReadImageSize(bytes);
}

// Converts the decoder's straight RGBA into cairo's premultiplied ARGB32 and sets alpha when any
// pixel is not opaque or is masked. It returns null when decoding fails or cairo cannot create the
// surface.
std::unique_ptr<TImageInfo> CRenderEngine::LoadImage(std::string_view bytes, uint32_t mask) {
  const std::optional<DecodedImage> decoded = DecodeImage(bytes, kMaxImageSide);
  if (!decoded)
    return nullptr;
  const int width = decoded->width;
  const int height = decoded->height;
  auto image = std::make_unique<TImageInfo>();
  image->surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(image->surface.get()) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  image->width = width;
  image->height = height;
  // Cairo needs a flush before its pixels are written directly, and mark_dirty once they are
  // written.
  cairo_surface_flush(image->surface.get());
  unsigned char* data = cairo_image_surface_get_data(image->surface.get());
  const int stride = cairo_image_surface_get_stride(image->surface.get());
  const uint8_t* in = decoded->pixels.get();
  for (int y = 0; y < height; ++y) {
    // Rows are addressed through cairo's stride, which may exceed width * 4. The decoder's rows
    // have no padding, so `in` simply advances 4 bytes per pixel.
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x, in += 4) {
      uint32_t r = in[0], g = in[1], b = in[2];
      const uint32_t a = in[3];
      // Premultiplying: r = 200 with a = 128 gives 200 * 128 / 255 = 100.
      if (a < 255) {
        r = r * a / 255;
        g = g * a / 255;
        b = b * a / 255;
        image->alpha = true;
      }
      uint32_t value = (a << 24) | (r << 16) | (g << 8) | b;
      // The mask is compared with the premultiplied value, so a mask with alpha below 255 matches
      // only the premultiplied form of its colour.
      if (value == mask) {
        value = 0;
        image->alpha = true;
      }
      row[x] = value;
    }
  }
  cairo_surface_mark_dirty(image->surface.get());
  return image;
}

// One pixel, premultiplied the same way as loaded images.
std::unique_ptr<TImageInfo> CRenderEngine::MakeColorImage(uint32_t color) {
  auto image = std::make_unique<TImageInfo>();
  image->surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
  cairo_surface_flush(image->surface.get());
  const uint32_t a = color >> 24;
  const uint32_t r = ((color >> 16) & 0xFF) * a / 255;
  const uint32_t g = ((color >> 8) & 0xFF) * a / 255;
  const uint32_t b = (color & 0xFF) * a / 255;
  *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image->surface.get())) =
      (a << 24) | (r << 16) | (g << 8) | b;
  cairo_surface_mark_dirty(image->surface.get());
  image->width = 1;
  image->height = 1;
  image->alpha = a < 255;
  return image;
}

void CRenderEngine::DrawImage(cairo_t* cr, const TImageInfo& image, const Rect& dest,
                              const Rect& paint, const Rect& source, const Rect& corner,
                              uint8_t fade, bool hole, bool xtiled, bool ytiled) {
  const Rect whole{0, 0, image.width, image.height};
  // An empty source means the whole image; any other source is cut to the image's bounds.
  const Rect src = source.IsEmpty() ? whole : Rect::Intersection(source, whole);
  if (src.IsEmpty() || dest.IsEmpty() || fade == 0 || Rect::Intersection(dest, paint).IsEmpty())
    return;
  // Insets never exceed the source or the destination they divide.
  const int left = std::clamp(corner.left, 0, std::min(src.Width(), dest.Width()));
  // Left is clamped first, then right gets only what remains, so the two never overlap. With a
  // source 20 wide, a destination 30 wide and insets 15 and 10: left = 15 and right = min(10, 20 -
  // 15) = 5.
  const int right = std::clamp(corner.right, 0, std::min(src.Width(), dest.Width()) - left);
  const int top = std::clamp(corner.top, 0, std::min(src.Height(), dest.Height()));
  const int bottom = std::clamp(corner.bottom, 0, std::min(src.Height(), dest.Height()) - top);

  // Four edges per axis give three spans: inset, middle, inset. The corners keep their pixel size
  // and the middle spans stretch.
  const int sx[4] = {src.left, src.left + left, src.right - right, src.right};
  const int sy[4] = {src.top, src.top + top, src.bottom - bottom, src.bottom};
  const int dx[4] = {dest.left, dest.left + left, dest.right - right, dest.right};
  const int dy[4] = {dest.top, dest.top + top, dest.bottom - bottom, dest.bottom};
  const double alpha = fade / 255.0;

  cairo_save(cr);
  cairo_rectangle(cr, paint.left, paint.top, paint.Width(), paint.Height());
  cairo_clip(cr);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // Only the centre cell may tile; edge cells always stretch. With hole set, the centre is not
      // drawn at all.
      const bool centre = row == 1 && col == 1;
      if (centre && hole)
        continue;
      DrawCell(cr, image.surface.get(), {sx[col], sy[row], sx[col + 1], sy[row + 1]},
               {dx[col], dy[row], dx[col + 1], dy[row + 1]}, centre && xtiled, centre && ytiled,
               alpha);
    }
  }
  cairo_restore(cr);
}

// Returns false when there is nothing to draw from (empty string, no manager, no image), and true
// once an image exists, even if nothing lands in paint. The resolved image is kept in info, and
// colour wins over file.
bool CRenderEngine::DrawImageString(cairo_t* cr, CSkinManagerUI* manager, const Rect& item,
                                    const Rect& paint, TDrawInfo& info) {
  if (info.IsEmpty() || manager == nullptr)
    return false;
  info.Parse();
  if (info.image == nullptr) {
    if (info.color)
      info.image = manager->GetColorImage(*info.color);
    else if (!info.file.empty())
      info.image = manager->AddImage(info.file, info.resType, info.mask);
  }
  if (info.image == nullptr)
    return false;

  Rect dest = item;
  // dest is relative to the item's top-left and is cut at its right and bottom. For item
  // (100,50,200,80), '0,0,14,14' gives (100,50,114,64) and '90,0,120,40' gives (190,50,200,80).
  if (info.dest) {
    dest = *info.dest;
    dest.Offset(item.left, item.top);
    dest.right = std::min(dest.right, item.right);
    dest.bottom = std::min(dest.bottom, item.bottom);
  }
  if (dest.IsEmpty() || Rect::Intersection(dest, item).IsEmpty() ||
      Rect::Intersection(dest, paint).IsEmpty())
    return true;
  DrawImage(cr, *info.image, dest, paint, info.source.value_or(Rect{}), info.corner, info.fade,
            info.hole, info.xtiled, info.ytiled);
  return true;
}

void CRenderEngine::DrawColor(cairo_t* cr, const Rect& rc, uint32_t color) {
  // A zero alpha byte means there is nothing to paint.
  if ((color >> 24) == 0 || rc.IsEmpty())
    return;
  cairo_save(cr);
  SetSourceColor(cr, color);
  cairo_rectangle(cr, rc.left, rc.top, rc.Width(), rc.Height());
  cairo_fill(cr);
  cairo_restore(cr);
}

void CRenderEngine::DrawGradient(cairo_t* cr, const Rect& rc, uint32_t top, uint32_t bottom) {
  if (rc.IsEmpty())
    return;
  // The gradient runs from the top colour at rc.top to the bottom colour at rc.bottom, and each
  // stop keeps its own alpha.
  cairo_pattern_t* pattern = cairo_pattern_create_linear(0, rc.top, 0, rc.bottom);
  for (auto [offset, color] : {std::pair{0.0, top}, std::pair{1.0, bottom}}) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, ((color >> 16) & 0xFF) / 255.0,
                                      ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0,
                                      ((color >> 24) & 0xFF) / 255.0);
  }
  cairo_save(cr);
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, rc.left, rc.top, rc.Width(), rc.Height());
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
}

void CRenderEngine::DrawLine(cairo_t* cr, Point from, Point to, int width, uint32_t color,
                             int style) {
  if (width <= 0 || (color >> 24) == 0)
    return;
  cairo_save(cr);
  SetSourceColor(cr, color);
  SetPenStyle(cr, width, style);
  cairo_set_line_width(cr, width);
  // Odd widths sit on half pixels so that the line covers whole pixels.
  const double shift = (width % 2) ? 0.5 : 0.0;
  // The shift applies only across the line. A 1-pixel line from (0,5) to (10,5) runs at y = 5.5
  // and fills row 5; a diagonal line is not shifted.
  cairo_move_to(cr, from.x + (from.x == to.x ? shift : 0), from.y + (from.y == to.y ? shift : 0));
  cairo_line_to(cr, to.x + (from.x == to.x ? shift : 0), to.y + (from.y == to.y ? shift : 0));
  cairo_stroke(cr);
  cairo_restore(cr);
}

void CRenderEngine::DrawRect(cairo_t* cr, const Rect& rc, int width, uint32_t color, int style) {
  // A rectangle is a round rectangle with zero radii.
  DrawRoundRect(cr, rc, width, Size{}, color, style);
}

void CRenderEngine::DrawRoundRect(cairo_t* cr, const Rect& rc, int width, Size round,
                                  uint32_t color, int style) {
  if (width <= 0 || (color >> 24) == 0 || rc.IsEmpty())
    return;
  // The path is inset by half the pen so the stroke stays inside rc: width 2 on (0,0,10,10)
  // strokes an 8x8 path at (1,1), covering 0..10. round holds diameters, so they are halved to
  // radii.
  const double half = width / 2.0;
  cairo_save(cr);
  SetSourceColor(cr, color);
  SetPenStyle(cr, width, style);
  cairo_set_line_width(cr, width);
  RoundRectPath(cr, rc.left + half, rc.top + half, rc.Width() - width, rc.Height() - width,
                round.cx / 2.0, round.cy / 2.0);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void CRenderEngine::ClipRoundRect(cairo_t* cr, const Rect& rc, Size round) {
  // Nothing is saved here, so the clip stays until the caller restores an earlier cairo state.
  RoundRectPath(cr, rc.left, rc.top, rc.Width(), rc.Height(), round.cx / 2.0, round.cy / 2.0);
  cairo_clip(cr);
}

void CRenderEngine::DrawText(cairo_t* cr, const CSkinManagerUI* manager, Rect& rc,
                             std::wstring_view text, uint32_t color, int font, uint32_t style) {
  if (manager == nullptr)
    return;
  // Language tokens are replaced first. In single-line mode each CR and LF becomes a space, so
  // "a\r\nb" lays out as "a  b" on one line.
  std::wstring shown = ApplyLanguageTokens(text);
  if (style & platform::kDtSingleLine)
    std::replace_if(
        shown.begin(), shown.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
  const std::string utf8 = platform::WideToUtf8(shown);
  DrawLayout(cr, MakeLayout(cr, manager->GetFont(font), utf8), rc, color, style);
}

void CRenderEngine::DrawMarkupText(cairo_t* cr, const CSkinManagerUI* manager, Rect& rc,
                                   const std::string& markup, uint32_t color, int font,
                                   uint32_t style) {
  if (manager == nullptr)
    return;
  const TFontInfo& info = manager->GetFont(font);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, info.description.get());
  // Markup has no font-level underline, so the whole text is wrapped in <u> instead.
  const std::string shown = info.underline ? "<u>" + markup + "</u>" : markup;
  pango_layout_set_markup(layout, shown.c_str(), static_cast<int>(shown.size()));
  // Single-paragraph mode keeps markup text on one line instead of breaking at newlines.
  if (style & platform::kDtSingleLine)
    pango_layout_set_single_paragraph_mode(layout, TRUE);
  DrawLayout(cr, layout, rc, color, style);
}

// Lays out, measures or draws a layout with the kDt* flags, and releases it.
void CRenderEngine::DrawLayout(cairo_t* cr, PangoLayout* layout, Rect& rc, uint32_t color,
                               uint32_t style) {
  const bool singleLine = (style & platform::kDtSingleLine) != 0;

  // Word break is ignored for single-line text. A width is set only when wrapping or ellipsizing
  // into a non-empty rc; Pango then does the horizontal alignment, and otherwise it is computed by
  // hand below.
  const bool wrap = !singleLine && (style & platform::kDtWordBreak);
  const bool ellipsis = (style & platform::kDtEndEllipsis) != 0;
  if ((wrap || ellipsis) && rc.Width() > 0) {
    pango_layout_set_width(layout, rc.Width() * PANGO_SCALE);
    if (wrap)
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // The ellipsis applies only when the text does not wrap.
    if (ellipsis && !wrap)
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout, (style & platform::kDtCenter)  ? PANGO_ALIGN_CENTER
                                       : (style & platform::kDtRight) ? PANGO_ALIGN_RIGHT
                                                                      : PANGO_ALIGN_LEFT);
  }
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  // Pango reports a width of -1 when none was set, so aligned tells whether Pango placed the lines
  // itself.
  const bool aligned = pango_layout_get_width(layout) >= 0;

  // Measuring only: rc becomes the text's size, anchored at its top-left corner. With a set width,
  // text 150 pixels wide in an rc 100 wide measures 100 wide.
  if (style & platform::kDtCalcRect) {
    const int width = aligned ? std::min(logical.width, rc.Width()) : logical.width;
    rc.right = rc.left + width;
    rc.bottom = rc.top + logical.height;
    g_object_unref(layout);
    return;
  }

  double x = rc.left;
  if (!aligned) {
    // Removing logical.x makes the text start at rc.left. Centring 60 pixels of text in 101 adds
    // (101 - 60) / 2 = 20, in integer division.
    x -= logical.x;
    if (style & platform::kDtCenter)
      x += (rc.Width() - logical.width) / 2;
    else if (style & platform::kDtRight)
      x += rc.Width() - logical.width;
  }
  // As on the desktop, vertical alignment applies to single-line text only.
  double y = rc.top;
  if (singleLine && (style & platform::kDtVCenter))
    y += (rc.Height() - logical.height) / 2;
  else if (singleLine && (style & platform::kDtBottom))
    y += rc.Height() - logical.height;

  cairo_save(cr);
  // Text that overflows rc is cut at its edges.
  cairo_rectangle(cr, rc.left, rc.top, rc.Width(), rc.Height());
  cairo_clip(cr);
  // Text ignores the colour's alpha byte and is drawn opaque.
  SetSourceColor(cr, color, false);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

// Measures with the same layout as DrawText, but keeps line breaks and applies no kDt flags, so
// multi-line text reports the height of all its lines.
Size CRenderEngine::GetTextSize(cairo_t* cr, const CSkinManagerUI* manager, std::wstring_view text,
                                int font) {
  if (manager == nullptr)
    return {};
  const std::string utf8 = platform::WideToUtf8(ApplyLanguageTokens(text));
  PangoLayout* layout = MakeLayout(cr, manager->GetFont(font), utf8);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return {logical.width, logical.height};
}

}  // namespace SkinUI
