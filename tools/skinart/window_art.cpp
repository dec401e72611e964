#include "tools/skinart/window_art.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "tools/skinart/canvas.h"
#include "tools/skinart/paint.h"
#include "tools/skinart/png_file.h"

namespace skinart {
namespace {

constexpr char kMainWnd[] = "res/mainWnd";
constexpr char kCommon[] = "res/common";

std::filesystem::path Name(const char* folder, const std::string& file) {
  return std::filesystem::path(folder) / file;
}

// The fills of a push button, in the order of the skins' images 1, 2, 3.
constexpr std::array<Colour, 3> kButtonFills = {kBrand, kBrandHot, kBrandPushed};

// The canvas: white with a soft brand tint toward the title area, framed by a 1 px line.
void PaintCanvas(cairo_t* cr, int w, int h) {
  cairo_pattern_t* tint = cairo_pattern_create_linear(0, 0, 0, 180);
  cairo_pattern_add_color_stop_rgb(tint, 0, kCanvasTint.r(), kCanvasTint.g(), kCanvasTint.b());
  cairo_pattern_add_color_stop_rgb(tint, 1, kCanvas.r(), kCanvas.g(), kCanvas.b());
  cairo_set_source(cr, tint);
  cairo_paint(cr);
  cairo_pattern_destroy(tint);
  // Two large, barely tinted circles give the corner some depth.
  SetColour(cr, kBrand, 0.035);
  cairo_arc(cr, w - 40, h + 30, 150, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  SetColour(cr, kBrand, 0.03);
  cairo_arc(cr, w + 30, h - 150, 110, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
}

void PaintFrame(cairo_t* cr, int w, int h) {
  cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
  SetColour(cr, kFieldLine);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
}

// A faint pattern of brand dots for the progress page, fading out toward the bottom.
void PaintDots(cairo_t* cr, int w, int h) {
  for (int y = 60; y < h; y += 20) {
    const double alpha = 0.07 * (1.0 - static_cast<double>(y) / h);
    for (int x = 10 + (y / 20 % 2) * 10; x < w; x += 20) {
      SetColour(cr, kBrand, alpha);
      cairo_arc(cr, x, y, 1.2, 0, 2 * std::numbers::pi);
      cairo_fill(cr);
    }
  }
}

// A soft success glow behind the finished mark (its centre on the finished page).
void PaintSuccessGlow(cairo_t* cr) {
  cairo_pattern_t* glow = cairo_pattern_create_radial(300, 135, 0, 300, 135, 190);
  cairo_pattern_add_color_stop_rgba(glow, 0, kSuccess.r(), kSuccess.g(), kSuccess.b(), 0.10);
  cairo_pattern_add_color_stop_rgba(glow, 1, kSuccess.r(), kSuccess.g(), kSuccess.b(), 0.0);
  cairo_set_source(cr, glow);
  cairo_paint(cr);
  cairo_pattern_destroy(glow);
}

void SaveBackground(const std::filesystem::path& out, int index, void (*extra)(cairo_t*)) {
  Canvas canvas(600, 400);
  PaintCanvas(canvas.cr(), canvas.width(), canvas.height());
  if (extra)
    extra(canvas.cr());
  PaintFrame(canvas.cr(), canvas.width(), canvas.height());
  canvas.Save(out, Name(kMainWnd, "bg" + std::to_string(index) + ".png"));
}

// The mark: a rounded square in brand blue holding a white arrow into an open tray. Its
// strokes are at least `minimumStroke` pixels wide, so that small sizes stay legible.
void PaintMark(cairo_t* cr, double x, double y, double size, double minimumStroke = 0.0) {
  cairo_pattern_t* fill = cairo_pattern_create_linear(x, y, x + size, y + size);
  cairo_pattern_add_color_stop_rgb(fill, 0, kBrandHot.r(), kBrandHot.g(), kBrandHot.b());
  cairo_pattern_add_color_stop_rgb(fill, 1, kBrandPushed.r(), kBrandPushed.g(), kBrandPushed.b());
  RoundedRect(cr, x, y, size, size, size * 0.26);
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  cairo_pattern_destroy(fill);

  const double u = size / 40.0;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, u, u);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, std::max(3.2, minimumStroke / u));
  // A "V" that is also an arrow pointing down.
  cairo_move_to(cr, 12, 11);
  cairo_line_to(cr, 20, 23);
  cairo_line_to(cr, 28, 11);
  cairo_stroke(cr);
  // The tray it lands in.
  cairo_move_to(cr, 10, 24);
  cairo_line_to(cr, 10, 29);
  cairo_line_to(cr, 30, 29);
  cairo_line_to(cr, 30, 24);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// A wizard button's face; its wording is the control's text, drawn by the skin.
void PaintButton(const std::filesystem::path& out, const std::string& name, int w, int h,
                 Colour fill) {
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  RoundedRect(cr, 0, 0, w, h, 6);
  SetColour(cr, fill);
  cairo_fill(cr);
  canvas.Save(out, Name(kMainWnd, name));
}

enum class Glyph { kMinimize, kClose };

void PaintGlyph(cairo_t* cr, Glyph glyph, Colour colour, double alpha) {
  SetColour(cr, colour, alpha);
  cairo_set_line_width(cr, 1.5);
  if (glyph == Glyph::kMinimize) {
    // Horizontal: a pixel-aligned bar of the same weight as the cross's strokes.
    cairo_rectangle(cr, 7, 12, 10, 1.5);
    cairo_fill(cr);
    return;
  }
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 7.5, 7.5);
  cairo_line_to(cr, 16.5, 16.5);
  cairo_move_to(cr, 16.5, 7.5);
  cairo_line_to(cr, 7.5, 16.5);
  cairo_stroke(cr);
}

void PaintWindowButton(const std::filesystem::path& out, Glyph glyph, int state) {
  Canvas canvas(24, 24);
  cairo_t* cr = canvas.cr();
  const bool close = glyph == Glyph::kClose;
  Colour ink = kTextSecondary;
  double alpha = 1.0;
  if (state == 2 || state == 3) {
    const Colour hot = close ? kError : kTintHot;
    const Colour pushed = close ? kErrorPushed : kTintPushed;
    RoundedRect(cr, 0, 0, 24, 24, 4);
    SetColour(cr, state == 2 ? hot : pushed);
    cairo_fill(cr);
    ink = close ? kCanvas : kText;
  } else if (state == 4) {
    alpha = 0.4;
  }
  PaintGlyph(cr, glyph, ink, alpha);
  const std::string name = std::string(close ? "closebtn" : "minbtn") + std::to_string(state);
  canvas.Save(out, Name(kCommon, name + ".png"));
}

// A right-pointing chevron, 10 x 10.
void PaintChevron(const std::filesystem::path& out, const std::string& name, Colour colour) {
  Canvas canvas(10, 10);
  cairo_t* cr = canvas.cr();
  SetColour(cr, colour);
  cairo_set_line_width(cr, 1.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 3.5, 1.5);
  cairo_line_to(cr, 7, 5);
  cairo_line_to(cr, 3.5, 8.5);
  cairo_stroke(cr);
  canvas.Save(out, Name(kMainWnd, name));
}

void PaintCheckBox(const std::filesystem::path& out, bool checked) {
  Canvas canvas(14, 14);
  cairo_t* cr = canvas.cr();
  if (!checked) {
    FillAndOutline(cr, 0, 0, 14, 14, 3, kCanvas, kFieldLine);
  } else {
    RoundedRect(cr, 0, 0, 14, 14, 3);
    SetColour(cr, kBrand);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 3.5, 7.2);
    cairo_line_to(cr, 6, 9.8);
    cairo_line_to(cr, 10.6, 4.4);
    cairo_stroke(cr);
  }
  canvas.Save(out, Name(kMainWnd, checked ? "Cb2.png" : "Cb1.png"));
}

// The folder field: open on the right, where the folder button joins it.
void PaintDirField(const std::filesystem::path& out) {
  Canvas canvas(340, 36);
  cairo_t* cr = canvas.cr();
  RoundedRect(cr, 0.5, 0.5, 340, 35, 5.5, kTopLeft | kBottomLeft);
  SetColour(cr, kCanvas);
  cairo_fill_preserve(cr);
  SetColour(cr, kFieldLine);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  canvas.Save(out, Name(kMainWnd, "installDirEdit.png"));
}

// The folder button: a brand outline joining the folder field on its left. Drawn at its
// shipped width; the skin stretches its middle (corner='6,6,6,6') for longer wording.
void PaintDirButton(const std::filesystem::path& out, int state) {
  static constexpr std::array<Colour, 3> kFills = {kCanvas, kCanvasTint, kTintPushed};
  Canvas canvas(81, 36);
  cairo_t* cr = canvas.cr();
  FillAndOutline(cr, 0, 0, 81, 36, 6, kFills[state - 1], state == 1 ? kBrand : kBrandHot,
                 kTopRight | kBottomRight);
  canvas.Save(out, Name(kMainWnd, "chDirBtn" + std::to_string(state) + ".png"));
}

// The back button: an arrow in its left 24 pixels, the wording to its right being the
// control's text. The skin stretches its middle (corner='24,8,8,8') to the wording's width.
void PaintBackButton(const std::filesystem::path& out, int state) {
  Canvas canvas(64, 30);
  cairo_t* cr = canvas.cr();
  if (state > 1) {
    RoundedRect(cr, 0, 0, 64, 30, 6);
    SetColour(cr, state == 2 ? kTintHot : kTintPushed);
    cairo_fill(cr);
  }
  SetColour(cr, state == 1 ? kTextSecondary : kBrand);
  cairo_set_line_width(cr, 1.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 17, 10);
  cairo_line_to(cr, 12, 15);
  cairo_line_to(cr, 17, 20);
  cairo_stroke(cr);
  canvas.Save(out, Name(kMainWnd, "backBtn" + std::to_string(state) + ".png"));
}

// The language box: a 6 px rounded field with a globe on the left and a drop arrow on the
// right; the chosen language's name is the control's text between them. States: 1 normal,
// 2 hot, 3 open. The skin stretches its middle (corner='28,8,24,8').
void PaintLanguageBox(const std::filesystem::path& out, int state) {
  constexpr int kWidth = 150;
  constexpr int kHeight = 26;
  Canvas canvas(kWidth, kHeight);
  cairo_t* cr = canvas.cr();
  const Colour line = state == 1 ? kLine : state == 2 ? kBrandHot : kBrand;
  const Colour ink = state == 1 ? kTextSecondary : kBrand;
  FillAndOutline(cr, 0, 0, kWidth, kHeight, 6, state == 3 ? kCanvasTint : kCanvas, line);
  SetColour(cr, ink);
  cairo_set_line_width(cr, 1.2);
  // The globe: an outline, one meridian and the equator, centred at (15, 13).
  cairo_arc(cr, 15, 13, 6, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_translate(cr, 15, 13);
  cairo_scale(cr, 0.45, 1.0);
  cairo_arc(cr, 0, 0, 6, 0, 2 * std::numbers::pi);
  cairo_restore(cr);
  cairo_stroke(cr);
  cairo_move_to(cr, 9, 13);
  cairo_line_to(cr, 21, 13);
  cairo_stroke(cr);
  // The drop arrow.
  cairo_set_line_width(cr, 1.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const double ax = kWidth - 13.5;
  cairo_move_to(cr, ax - 4, 11);
  cairo_line_to(cr, ax, 15);
  cairo_line_to(cr, ax + 4, 11);
  cairo_stroke(cr);
  canvas.Save(out, Name(kMainWnd, "languageCombo" + std::to_string(state) + ".png"));
}

// A hint bubble whose pointer reaches down to the agreement row; its wording is the
// label's text. The skin may stretch its middle (corner='26,6,6,8') for longer wording.
void PaintTip(const std::filesystem::path& out) {
  Canvas canvas(116, 32);
  cairo_t* cr = canvas.cr();
  RoundedRect(cr, 0.5, 0.5, 115, 25, 4.5);
  cairo_new_sub_path(cr);
  cairo_move_to(cr, 14, 25.5);
  cairo_line_to(cr, 19.5, 31);
  cairo_line_to(cr, 25, 25.5);
  cairo_close_path(cr);
  SetColour(cr, kText, 0.92);
  cairo_fill(cr);
  canvas.Save(out, Name(kMainWnd, "tipLbl.png"));
}

void PaintBar(const std::filesystem::path& out, const std::string& name, Colour from, Colour to) {
  Canvas canvas(520, 8);
  cairo_t* cr = canvas.cr();
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 520, 0);
  cairo_pattern_add_color_stop_rgb(fill, 0, from.r(), from.g(), from.b());
  cairo_pattern_add_color_stop_rgb(fill, 1, to.r(), to.g(), to.b());
  RoundedRect(cr, 0, 0, 520, 8, 2);
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  cairo_pattern_destroy(fill);
  canvas.Save(out, Name(kMainWnd, name));
}

void PaintFinished(const std::filesystem::path& out) {
  Canvas canvas(80, 80);
  cairo_t* cr = canvas.cr();
  SetColour(cr, kSuccess, 0.14);
  cairo_arc(cr, 40, 40, 40, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  SetColour(cr, kSuccess);
  cairo_arc(cr, 40, 40, 32, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 4.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 27, 41);
  cairo_line_to(cr, 36, 50);
  cairo_line_to(cr, 54, 31);
  cairo_stroke(cr);
  canvas.Save(out, Name(kMainWnd, "finished.png"));
}

}  // namespace

void DrawBackgrounds(const std::filesystem::path& out) {
  SaveBackground(out, 1, nullptr);
  SaveBackground(out, 2, nullptr);
  SaveBackground(out, 3, [](cairo_t* cr) { PaintDots(cr, 600, 400); });
  SaveBackground(out, 4, PaintSuccessGlow);
}

void DrawLogo(const std::filesystem::path& out) {
  Canvas canvas(229, 50);
  cairo_t* cr = canvas.cr();
  TextStyle word;
  word.family = "DejaVu Sans";
  word.pixels = 27;
  word.bold = true;
  word.colour = kBrandDeep;
  word.letterSpacing = 0.5;
  constexpr double kMark = 40;
  constexpr double kGap = 12;
  const double wordWidth = TextWidth(cr, "Vaelquist", word);
  const double left = std::round((229 - (kMark + kGap + wordWidth)) / 2);
  PaintMark(cr, left, 5, kMark);
  DrawTextAt(cr, "Vaelquist", word, left + kMark + kGap, 25);
  canvas.Save(out, Name(kMainWnd, "logo.png"));
}

void DrawWizardButtons(const std::filesystem::path& out) {
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1) + ".png";
    PaintButton(out, "installBtn" + n, 200, 46, kButtonFills[i]);
    PaintButton(out, "experienceBtn" + n, 200, 46, kButtonFills[i]);
    PaintDirButton(out, i + 1);
    PaintBackButton(out, i + 1);
    PaintLanguageBox(out, i + 1);
  }
}

void DrawWindowButtons(const std::filesystem::path& out) {
  for (int state = 1; state <= 4; ++state) {
    PaintWindowButton(out, Glyph::kMinimize, state);
    PaintWindowButton(out, Glyph::kClose, state);
  }
}

void DrawFormParts(const std::filesystem::path& out) {
  PaintCheckBox(out, false);
  PaintCheckBox(out, true);
  PaintChevron(out, "customeBtn1.png", kTextSecondary);
  PaintChevron(out, "customeBtn2.png", kBrand);
  PaintDirField(out);
  PaintTip(out);
}

void DrawWindowIcon(const std::filesystem::path& icoFile) {
  // Each size drawn on its own pixel grid rather than scaled from the largest one.
  constexpr int kSizes[] = {16, 32, 48, 64, 128};
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                        ("quorvane-skinart-icon-" + std::to_string(getpid()));
  std::vector<std::string> images;
  for (int size : kSizes) {
    Canvas canvas(size, size);
    const double inset = std::round(size / 16.0);
    PaintMark(canvas.cr(), inset, inset, size - 2 * inset, 1.6);
    const std::string name = std::to_string(size) + ".png";
    canvas.Save(scratch, name);
    std::ifstream file(scratch / name, std::ios::binary);
    images.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove_all(scratch);
  WriteIco(icoFile, std::vector<int>(std::begin(kSizes), std::end(kSizes)), images);
}

void DrawProgressParts(const std::filesystem::path& out) {
  PaintBar(out, "installPrg1.png", kLine, kLine);
  PaintBar(out, "installPrg2.png", kBrand, kBrandHot);
  PaintBar(out, "installPrg3.png", kSuccess, Colour{0x34B874});
  PaintFinished(out);
}

}  // namespace skinart
