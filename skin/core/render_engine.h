// Drawing for the skin: decoded images, nine-grid image drawing, fills, borders, clipping
// and text, on cairo (CAIRO_FORMAT_ARGB32 surfaces: premultiplied BGRA in memory on
// little-endian machines, like the bitmaps the skins were made for) and Pango.
//
// Colours are AARRGGBB. Fills and borders use the colour's alpha; text ignores it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "skin/core/skin_types.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

typedef struct _PangoLayout PangoLayout;

namespace SkinUI {

class CSkinManagerUI;
struct TDrawInfo;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const;
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
struct ContextDeleter {
  void operator()(cairo_t* cr) const;
};
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

// A decoded image: an owned premultiplied ARGB32 image surface.
struct TImageInfo {
  SurfacePtr surface;
  int width = 0;
  int height = 0;
  bool alpha = false;  // some pixel is not fully opaque (or matched the mask)
};

// Border pen styles ("borderstyle"): solid, dashes, dots.
inline constexpr int kPenSolid = 0;
inline constexpr int kPenDash = 1;
inline constexpr int kPenDot = 2;

class CRenderEngine {
 public:
  // Images are skin input: one that declares a larger side is refused before decoding
  // (the installer's art is far smaller).
  static constexpr int kMaxImageSide = 4096;

  // The width and height the image's header declares, read without decoding; nothing
  // when the bytes are no image stb_image knows.
  static std::optional<Size> ReadImageSize(std::string_view bytes);
  // Decodes PNG (or anything stb_image reads) into premultiplied BGRA; a pixel equal to
  // `mask` after premultiplying becomes transparent. Null when the bytes do not decode or
  // declare a side beyond kMaxImageSide.
  static std::unique_ptr<TImageInfo> LoadImage(std::string_view bytes, uint32_t mask = 0);
  // A one-pixel image of `color`.
  static std::unique_ptr<TImageInfo> MakeColorImage(uint32_t color);

  // Draws `source` of the image (clipped to the image; empty means the whole image) into
  // `dest`, limited to `paint`, as a nine-grid: the `corner` insets unscaled, the edges and
  // the centre stretched, or tiled when xtiled/ytiled; `hole` skips the centre.
  static void DrawImage(cairo_t* cr, const TImageInfo& image, const Rect& dest, const Rect& paint,
                        const Rect& source, const Rect& corner, uint8_t fade = 255,
                        bool hole = false, bool xtiled = false, bool ytiled = false);
  // Draws an image attribute of a control whose item rectangle is `item`: "dest" is offset
  // by the item's top-left and clipped to its right and bottom edges; nothing is drawn when
  // the destination misses the item or `paint`. False when the string is empty or its
  // image cannot be loaded.
  static bool DrawImageString(cairo_t* cr, CSkinManagerUI* manager, const Rect& item,
                              const Rect& paint, TDrawInfo& info);

  static void DrawColor(cairo_t* cr, const Rect& rc, uint32_t color);
  // A vertical gradient from `top` to `bottom`.
  static void DrawGradient(cairo_t* cr, const Rect& rc, uint32_t top, uint32_t bottom);
  // A line of `width` pixels from (x0,y0) to (x1,y1).
  static void DrawLine(cairo_t* cr, Point from, Point to, int width, uint32_t color,
                       int style = kPenSolid);
  // A rectangle outline of `width` pixels inside `rc`.
  static void DrawRect(cairo_t* cr, const Rect& rc, int width, uint32_t color,
                       int style = kPenSolid);
  // A rounded rectangle outline of `width` pixels inside `rc`, corner ellipse cx × cy.
  static void DrawRoundRect(cairo_t* cr, const Rect& rc, int width, Size round, uint32_t color,
                            int style = kPenSolid);
  // Adds `rc` with rounded corners (ellipse cx × cy) to the clip of `cr`.
  static void ClipRoundRect(cairo_t* cr, const Rect& rc, Size round);

  // Draws `text` (language tokens applied first) in `rc` with the manager's font `font`,
  // the colour's red, green and blue, and the platform::kDt* `style` flags (kDtNoPrefix is
  // implied: "&" is an ordinary character). With kDtCalcRect nothing is drawn and `rc`
  // becomes the text's extent from its top-left corner.
  static void DrawText(cairo_t* cr, const CSkinManagerUI* manager, Rect& rc, std::wstring_view text,
                       uint32_t color, int font, uint32_t style);
  // As DrawText, for text already written as Pango markup (UTF-8, tokens applied).
  static void DrawMarkupText(cairo_t* cr, const CSkinManagerUI* manager, Rect& rc,
                             const std::string& markup, uint32_t color, int font, uint32_t style);
  // One line of `text` (tokens applied) in font `font`: width and height in pixels.
  static Size GetTextSize(cairo_t* cr, const CSkinManagerUI* manager, std::wstring_view text,
                          int font);

 private:
  static void DrawLayout(cairo_t* cr, PangoLayout* layout, Rect& rc, uint32_t color,
                         uint32_t style);
};

}  // namespace SkinUI
