// Text with the skins' HTML-like markup ("showhtml"), drawn with Pango markup.
//
// A small subset is carried over: <b>, <i>, <u>, <s> and <c #RRGGBB> (also #AARRGGBB; the
// alpha is ignored, as for all text) with their closing tags, and <n> for a line break.
// Every other tag (links, fonts, images, paragraphs, ...) is dropped and its content is
// shown as plain text. Closing tags that do not close the innermost open tag are dropped,
// and tags still open at the end are closed, so the result is always well-formed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "skin/core/skin_types.h"

typedef struct _cairo cairo_t;

namespace SkinUI {

class CSkinManagerUI;

class CHtmlText {
 public:
  // Pango markup (UTF-8) for `text` (language tokens not applied).
  static std::string ToPangoMarkup(std::wstring_view text);

  // As CRenderEngine::DrawText, with the markup read after the language tokens are
  // applied: draws into `rc`, or with kDtCalcRect sets `rc` to the text's extent.
  static void Draw(cairo_t* cr, const CSkinManagerUI* manager, Rect& rc, std::wstring_view text,
                   uint32_t color, int font, uint32_t style);
};

}  // namespace SkinUI
