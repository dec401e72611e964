// CEditTextLayout: one line of an editor's text laid out in a font, answering where each
// caret position lies and which position a point falls on, and drawing the line with a
// highlighted range. The text is drawn as it is: language tokens are not applied to what
// the user typed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "skin/core/skin_types.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace SkinUI {

struct TFontInfo;

class CEditTextLayout {
 public:
  // `cr` is any context of the target (the measuring context outside painting).
  CEditTextLayout(cairo_t* cr, const TFontInfo& font, std::wstring_view text);
  ~CEditTextLayout();
  CEditTextLayout(const CEditTextLayout&) = delete;
  CEditTextLayout& operator=(const CEditTextLayout&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The x of the caret before character `index` (0 .. length), from the line's start.
  int CaretX(size_t index) const;
  // The caret position nearest to `x` (from the line's start).
  size_t IndexAt(int x) const;
  // Draws the line with its left edge at x and its top at y; characters in [from, to) are
  // drawn in `selectedColor` on `selectionBk` (RGB; text colour alpha is ignored).
  void Draw(cairo_t* cr, int x, int y, uint32_t color, size_t from = 0, size_t to = 0,
            uint32_t selectedColor = 0, uint32_t selectionBk = 0) const;

 private:
  PangoLayout* layout_ = nullptr;
  std::vector<int> byteOffsets_;  // UTF-8 offset of each character, then of the end
  int width_ = 0;
  int height_ = 0;
};

}  // namespace SkinUI
