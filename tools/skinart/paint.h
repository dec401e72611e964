#pragma once

#include <cairo.h>

#include <string_view>

#include "tools/skinart/palette.h"

namespace skinart {

// Which corners of a rectangle are rounded.
enum Corner : unsigned {
  kTopLeft = 1,
  kTopRight = 2,
  kBottomRight = 4,
  kBottomLeft = 8,
  kAllCorners = 15,
};

void SetColour(cairo_t* cr, Colour colour, double alpha = 1.0);

// Adds a rectangle path whose chosen corners are quarter circles of the given radius.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius,
                 unsigned corners = kAllCorners);

// A filled shape with a 1 px outline inside the pixel grid (the line sits on half pixels).
void FillAndOutline(cairo_t* cr, int x, int y, int w, int h, double radius, Colour fill,
                    Colour line, unsigned corners = kAllCorners);

struct TextStyle {
  std::string_view family = "微软雅黑,Microsoft YaHei,WenQuanYi Micro Hei";
  int pixels = 14;
  bool bold = false;
  Colour colour = kText;
  double alpha = 1.0;
  double letterSpacing = 0.0;  // in pixels
};

// The ink width of a line of text.
double TextWidth(cairo_t* cr, std::string_view utf8, const TextStyle& style);

// Draws one line of text whose ink box is centred on (cx, cy), the way a reader sees it
// centred; callers pass cy one pixel above the geometric centre for optical balance.
void DrawTextCentred(cairo_t* cr, std::string_view utf8, const TextStyle& style, double cx,
                     double cy);

// Draws one line of text with its ink box starting at x and centred vertically on cy.
void DrawTextAt(cairo_t* cr, std::string_view utf8, const TextStyle& style, double x, double cy);

}  // namespace skinart
