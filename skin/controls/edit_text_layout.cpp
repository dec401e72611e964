/*
 * Wraps one Pango layout built from the text in UTF-8, and translates between the editor's
 * character positions and Pango's byte indices through a table built once in the constructor.
 * Queries clamp positions to the text length. Drawing paints the whole line, then paints the
 * selected range again inside a clip.
 */
#include "skin/controls/edit_text_layout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/text_encoding.h"
#include "skin/core/font_info.h"

namespace SkinUI {
namespace {

void SetSourceRgb(cairo_t* cr, uint32_t color) {
  cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                       (color & 0xFF) / 255.0);
}

}  // namespace

CEditTextLayout::CEditTextLayout(cairo_t* cr, const TFontInfo& font, std::wstring_view text) {
  std::string utf8;
  byteOffsets_.reserve(text.size() + 1);
  // Each character is converted alone so that its start offset is known; for "aé" the table is {0,
  // 1, 3}, and the last entry is the end.
  for (wchar_t ch : text) {
    byteOffsets_.push_back(static_cast<int>(utf8.size()));
    utf8 += platform::WideToUtf8(std::wstring_view(&ch, 1));
  }
  byteOffsets_.push_back(static_cast<int>(utf8.size()));
  layout_ = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout_, font.description.get());
  if (font.underline) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout_, attributes);
    pango_attr_list_unref(attributes);
  }
  // Single-paragraph mode keeps any line separator in the text on the one line.
  pango_layout_set_single_paragraph_mode(layout_, TRUE);
  pango_layout_set_text(layout_, utf8.data(), static_cast<int>(utf8.size()));
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout_, nullptr, &logical);
  width_ = logical.width;
  // A logical height of 0 falls back to the font's height, which the selection rectangle in Draw
  // then uses.
  height_ = logical.height > 0 ? logical.height : font.height;
}

CEditTextLayout::~CEditTextLayout() {
  g_object_unref(layout_);
}

int CEditTextLayout::CaretX(size_t index) const {
  index = std::min(index, byteOffsets_.size() - 1);
  PangoRectangle strong;
  pango_layout_get_cursor_pos(layout_, byteOffsets_[index], &strong, nullptr);
  return PANGO_PIXELS(strong.x);
}

size_t CEditTextLayout::IndexAt(int x) const {
  int byteIndex = 0;
  int trailing = 0;
  pango_layout_xy_to_index(layout_, x * PANGO_SCALE, 0, &byteIndex, &trailing);
  // Pango gives the byte index where the grapheme starts; lower_bound turns it back into a
  // character position.
  auto it = std::lower_bound(byteOffsets_.begin(), byteOffsets_.end(), byteIndex);
  size_t index = static_cast<size_t>(it - byteOffsets_.begin());
  // `trailing` counts the grapheme's characters past its start when x is in its right half.
  index += static_cast<size_t>(trailing);
  return std::min(index, byteOffsets_.size() - 1);
}

void CEditTextLayout::Draw(cairo_t* cr, int x, int y, uint32_t color, size_t from, size_t to,
                           uint32_t selectedColor, uint32_t selectionBk) const {
  cairo_save(cr);
  SetSourceRgb(cr, color);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout_);
  // The selected part is drawn over the first pass: the clip limits the background and the second
  // pass in the selected colour to the range between the two caret positions, and cairo_restore
  // lifts the clip again.
  if (from < to) {
    const int left = x + CaretX(from);
    const int right = x + CaretX(to);
    cairo_rectangle(cr, std::min(left, right), y, std::abs(right - left), height_);
    cairo_clip(cr);
    SetSourceRgb(cr, selectionBk);
    cairo_paint(cr);
    SetSourceRgb(cr, selectedColor);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout_);
  }
  cairo_restore(cr);
}

}  // namespace SkinUI
