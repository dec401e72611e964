/*
 * Draws the message dialogs' art as PNGs under res/MessageBoxWnd: 32-pixel faces for three states
 * of the OK and Cancel buttons, and three 40-pixel icons. Every icon painter starts with
 * StartIcon. It fills the coloured disc and leaves a white source with round caps and joins for
 * the glyph drawn next. SaveIcon gives each painter a fresh canvas.
 */
#include "tools/skinart/dialog_art.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "tools/skinart/canvas.h"
#include "tools/skinart/paint.h"

namespace skinart {
namespace {

constexpr char kFolder[] = "res/MessageBoxWnd";
constexpr double kTwoPi = 2 * std::numbers::pi;

// Button faces are nine-grid images (corner 6): small, stretched to each button's width.
void PaintFace(const std::filesystem::path& out, const std::string& name, Colour fill,
               Colour line) {
  Canvas canvas(32, 32);
  // FillAndOutline insets by half a pixel, so the 6 radius here is the outline's outer edge.
  FillAndOutline(canvas.cr(), 0, 0, 32, 32, 6, fill, line);
  canvas.Save(out, std::filesystem::path(kFolder) / name);
}

void StartIcon(cairo_t* cr, Colour disc) {
  SetColour(cr, disc);
  // Radius 20 about (20,20) fills the 40-pixel icon edge to edge.
  cairo_arc(cr, 20, 20, 20, 0, kTwoPi);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

void PaintQuestion(cairo_t* cr) {
  StartIcon(cr, kBrand);
  cairo_set_line_width(cr, 3.2);
  // With y pointing down, the arc runs from the left over the top to the lower right. The curve
  // then carries on from its end down to (20,24).
  cairo_arc(cr, 20, 15.5, 5.5, std::numbers::pi, std::numbers::pi * 2.25);
  cairo_curve_to(cr, 23.5, 20.5, 20, 20.5, 20, 24);
  cairo_stroke(cr);
  cairo_arc(cr, 20, 29.5, 2, 0, kTwoPi);
  cairo_fill(cr);
}

void PaintWarning(cairo_t* cr) {
  StartIcon(cr, kWarning);
  cairo_set_line_width(cr, 3.6);
  cairo_move_to(cr, 20, 11);
  cairo_line_to(cr, 20, 23);
  cairo_stroke(cr);
  cairo_arc(cr, 20, 29, 2.2, 0, kTwoPi);
  cairo_fill(cr);
}

// Signal arcs, the outer ones faint: a weak connection.
void PaintNetwork(cairo_t* cr) {
  StartIcon(cr, kBrand);
  cairo_set_line_width(cr, 3);
  constexpr double kFrom = std::numbers::pi * 1.25;
  constexpr double kTo = std::numbers::pi * 1.75;
  // Radii 6, 12 and 18 about (20,28), each spanning 45 degrees either side of straight up; only
  // the innermost is opaque.
  const std::array<double, 3> alphas = {1.0, 0.45, 0.45};
  for (int i = 0; i < 3; ++i) {
    cairo_set_source_rgba(cr, 1, 1, 1, alphas[i]);
    cairo_arc(cr, 20, 28, 6.0 + 6.0 * i, kFrom, kTo);
    cairo_stroke(cr);
  }
  // Resets to opaque white, since the loop left the source at 0.45 alpha.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_arc(cr, 20, 28, 2.2, 0, kTwoPi);
  cairo_fill(cr);
}

void SaveIcon(const std::filesystem::path& out, const char* name, void (*paint)(cairo_t*)) {
  Canvas canvas(40, 40);
  paint(canvas.cr());
  canvas.Save(out, std::filesystem::path(kFolder) / name);
}

}  // namespace

void DrawDialogArt(const std::filesystem::path& out) {
  // Suffixes 1, 2 and 3 take the base, hot and pushed colours; Cancel faces are light with a brand
  // outline.
  PaintFace(out, "okBtn1.png", kBrand, kBrand);
  PaintFace(out, "okBtn2.png", kBrandHot, kBrandHot);
  PaintFace(out, "okBtn3.png", kBrandPushed, kBrandPushed);
  PaintFace(out, "cancelBtn1.png", kCanvas, kBrand);
  PaintFace(out, "cancelBtn2.png", kCanvasTint, kBrandHot);
  PaintFace(out, "cancelBtn3.png", kTintPushed, kBrandPushed);
  SaveIcon(out, "icoQuest.png", PaintQuestion);
  SaveIcon(out, "icoNetwork.png", PaintNetwork);
  SaveIcon(out, "icoWarn.png", PaintWarning);
}

}  // namespace skinart
