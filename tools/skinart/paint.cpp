/*
 * Cairo and Pango helpers for skin art: colour, rounded rectangles with chosen corners, crisp
 * outlined boxes, and text measured and placed by its ink. Each text call builds a fresh layout
 * with MakeLayout, measures it with InkBox, draws through ShowAt and releases it. Placement uses
 * the ink rectangle, the pixels glyphs actually cover. Centring therefore ignores line height and
 * side bearings.
 */
#include "tools/skinart/paint.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <numbers>
#include <string>

namespace skinart {
namespace {

// A layout with fixed font options, so the text renders the same on every run.
PangoLayout* MakeLayout(cairo_t* cr, std::string_view utf8, const TextStyle& style) {
  cairo_font_options_t* options = cairo_font_options_create();
  // Grey antialiasing, slight hinting and unhinted metrics keep glyph advances unrounded, so
  // widths do not vary with hinting.
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  // Needed after changing the context's font options, or the layout keeps its old ones.
  pango_layout_context_changed(layout);
  cairo_font_options_destroy(options);

  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, std::string(style.family).c_str());
  // Pixels times PANGO_SCALE, so a 13-pixel style is 13 × 1024 Pango units.
  pango_font_description_set_absolute_size(font, style.pixels * PANGO_SCALE);
  pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  if (style.letterSpacing != 0.0) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(
                                           static_cast<int>(style.letterSpacing * PANGO_SCALE)));
    // The layout holds its own reference, so the list is released right after.
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
  }
  // Passing the length means the string_view need not end in a null character.
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  return layout;
}

PangoRectangle InkBox(PangoLayout* layout) {
  PangoRectangle ink;
  pango_layout_get_extents(layout, &ink, nullptr);
  return ink;
}

void ShowAt(cairo_t* cr, PangoLayout* layout, const TextStyle& style, double left, double top) {
  // Save and restore keep the text colour from leaking into later drawing.
  cairo_save(cr);
  SetColour(cr, style.colour, style.alpha);
  cairo_move_to(cr, left, top);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
}

}  // namespace

void SetColour(cairo_t* cr, Colour colour, double alpha) {
  cairo_set_source_rgba(cr, colour.r(), colour.g(), colour.b(), alpha);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius,
                 unsigned corners) {
  constexpr double kQuarter = std::numbers::pi / 2;
  // A corner not in the mask gets radius 0, and its zero-size arc leaves a square corner; kTopLeft
  // | kTopRight rounds only the top.
  auto r = [&](Corner c) { return (corners & c) ? radius : 0.0; };
  // A new sub-path keeps the first arc from joining a current point left by earlier drawing.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r(kTopRight), y + r(kTopRight), r(kTopRight), -kQuarter, 0);
  cairo_arc(cr, x + w - r(kBottomRight), y + h - r(kBottomRight), r(kBottomRight), 0, kQuarter);
  cairo_arc(cr, x + r(kBottomLeft), y + h - r(kBottomLeft), r(kBottomLeft), kQuarter, 2 * kQuarter);
  cairo_arc(cr, x + r(kTopLeft), y + r(kTopLeft), r(kTopLeft), 2 * kQuarter, 3 * kQuarter);
  cairo_close_path(cr);
}

void FillAndOutline(cairo_t* cr, int x, int y, int w, int h, double radius, Colour fill,
                    Colour line, unsigned corners) {
  // A 1-pixel line on a half-pixel centre covers whole pixels. For a 32 × 32 box the path runs 0.5
  // to 31.5 with radius 5.5, so the outline's outer edge has radius 6.
  RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, radius - 0.5, corners);
  SetColour(cr, fill);
  // Keeps the path so the stroke follows the same outline.
  cairo_fill_preserve(cr);
  SetColour(cr, line);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
}

double TextWidth(cairo_t* cr, std::string_view utf8, const TextStyle& style) {
  PangoLayout* layout = MakeLayout(cr, utf8, style);
  const double width = static_cast<double>(InkBox(layout).width) / PANGO_SCALE;
  g_object_unref(layout);
  return width;
}

void DrawTextCentred(cairo_t* cr, std::string_view utf8, const TextStyle& style, double cx,
                     double cy) {
  PangoLayout* layout = MakeLayout(cr, utf8, style);
  const PangoRectangle ink = InkBox(layout);
  // ink.x and ink.y are offsets from the layout origin to the ink. With cx = 50, inkW = 20 and
  // inkX = 1, the origin is at 39, so the ink spans 40 to 60.
  const double inkX = static_cast<double>(ink.x) / PANGO_SCALE;
  const double inkY = static_cast<double>(ink.y) / PANGO_SCALE;
  const double inkW = static_cast<double>(ink.width) / PANGO_SCALE;
  const double inkH = static_cast<double>(ink.height) / PANGO_SCALE;
  // Whole-pixel origins keep the glyph stems on the pixel grid.
  ShowAt(cr, layout, style, std::round(cx - inkW / 2 - inkX), std::round(cy - inkH / 2 - inkY));
  g_object_unref(layout);
}

void DrawTextAt(cairo_t* cr, std::string_view utf8, const TextStyle& style, double x, double cy) {
  PangoLayout* layout = MakeLayout(cr, utf8, style);
  const PangoRectangle ink = InkBox(layout);
  const double inkX = static_cast<double>(ink.x) / PANGO_SCALE;
  const double inkY = static_cast<double>(ink.y) / PANGO_SCALE;
  const double inkH = static_cast<double>(ink.height) / PANGO_SCALE;
  // The ink's left edge sits at x and it is centred vertically on cy.
  ShowAt(cr, layout, style, std::round(x - inkX), std::round(cy - inkH / 2 - inkY));
  g_object_unref(layout);
}

}  // namespace skinart
