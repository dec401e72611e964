#include "tools/skinart/animation_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "tools/skinart/canvas.h"
#include "tools/skinart/paint.h"

namespace skinart {
namespace {

constexpr int kFrames = 25;
constexpr int kSize = 160;
constexpr double kCentre = kSize / 2.0;
constexpr double kTwoPi = 2 * std::numbers::pi;

// The arrow rests for the first frames, sinks into the tray and fades, comes back in from the
// top and rests again for the last frames, so the sequence ends calm and runs on without a seam.
constexpr int kDropStart = 9;
constexpr int kDropEnd = 22;

double SmoothStep(double t) {
  return t * t * (3 - 2 * t);
}

struct ArrowPose {
  double offset;  // pixels below the resting place
  double alpha;
};

ArrowPose ArrowAt(int frame) {
  if (frame <= kDropStart || frame >= kDropEnd)
    return {0, 1};
  const double t = static_cast<double>(frame - kDropStart) / (kDropEnd - kDropStart);
  if (t < 0.5) {
    const double sink = SmoothStep(t / 0.5);
    return {sink * 12, 1 - sink};
  }
  const double rise = SmoothStep((t - 0.5) / 0.5);
  return {(1 - rise) * -22, rise};
}

// A ring with a brand arc running once around per cycle; its tail fades out. Drawn pixel by
// pixel: the fade follows the angle exactly, with no seams between pieces of arc.
void PaintRing(cairo_t* cr, int frame) {
  constexpr double kRadius = 68;
  constexpr double kHalfWidth = 3;
  constexpr double kLength = std::numbers::pi * 0.75;
  SetColour(cr, kLine);
  cairo_set_line_width(cr, 2 * kHalfWidth);
  cairo_arc(cr, kCentre, kCentre, kRadius, 0, kTwoPi);
  cairo_stroke(cr);

  const double head = -std::numbers::pi / 2 + kTwoPi * frame / kFrames;
  cairo_surface_t* tail = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  unsigned char* data = cairo_image_surface_get_data(tail);
  const int stride = cairo_image_surface_get_stride(tail);
  for (int y = 0; y < kSize; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < kSize; ++x) {
      const double dx = x + 0.5 - kCentre;
      const double dy = y + 0.5 - kCentre;
      const double coverage =
          std::clamp(kHalfWidth + 0.5 - std::abs(std::hypot(dx, dy) - kRadius), 0.0, 1.0);
      const double behind = std::fmod(head - std::atan2(dy, dx) + 2 * kTwoPi, kTwoPi);
      if (coverage <= 0 || behind > kLength)
        continue;
      const double alpha = coverage * (1 - behind / kLength);
      const auto channel = [alpha](double c) {
        return static_cast<uint32_t>(std::lround(c * alpha * 255));
      };
      row[x] = (channel(1) << 24) | (channel(kBrand.r()) << 16) | (channel(kBrand.g()) << 8) |
               channel(kBrand.b());
    }
  }
  cairo_surface_mark_dirty(tail);
  cairo_set_source_surface(cr, tail, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(tail);
  // A round head.
  SetColour(cr, kBrand);
  cairo_arc(cr, kCentre + kRadius * std::cos(head), kCentre + kRadius * std::sin(head), kHalfWidth,
            0, kTwoPi);
  cairo_fill(cr);
}

void PaintArrow(cairo_t* cr, ArrowPose pose) {
  cairo_save(cr);
  cairo_translate(cr, kCentre, kCentre + pose.offset);
  cairo_set_source_rgba(cr, 1, 1, 1, pose.alpha);
  cairo_set_line_width(cr, 5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 0, -20);
  cairo_line_to(cr, 0, 10);
  cairo_move_to(cr, -12, -1);
  cairo_line_to(cr, 0, 11);
  cairo_line_to(cr, 12, -1);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void PaintDisc(cairo_t* cr, int frame) {
  constexpr double kRadius = 46;
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, kCentre - kRadius, 0, kCentre + kRadius);
  cairo_pattern_add_color_stop_rgb(fill, 0, kBrandHot.r(), kBrandHot.g(), kBrandHot.b());
  cairo_pattern_add_color_stop_rgb(fill, 1, kBrand.r(), kBrand.g(), kBrand.b());
  cairo_arc(cr, kCentre, kCentre, kRadius, 0, kTwoPi);
  cairo_set_source(cr, fill);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(fill);
  cairo_save(cr);
  cairo_clip(cr);
  // The arrow disappears into the tray, never over it.
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, kSize, kCentre + 18);
  cairo_clip(cr);
  PaintArrow(cr, ArrowAt(frame));
  cairo_restore(cr);
  // The tray line the arrow lands on.
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_rectangle(cr, kCentre - 16, kCentre + 20, 32, 4);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace

void DrawInstallAnimation(const std::filesystem::path& out) {
  for (int frame = 0; frame < kFrames; ++frame) {
    Canvas canvas(kSize, kSize);
    PaintRing(canvas.cr(), frame);
    PaintDisc(canvas.cr(), frame);
    char name[16];
    std::snprintf(name, sizeof name, "%.3d.png", frame);
    canvas.Save(out, std::filesystem::path("res/mainWnd/installBtnAnimate") / name);
  }
}

}  // namespace skinart
