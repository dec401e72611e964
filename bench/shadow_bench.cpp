// The computed drop shadow of a 600x400 window with rounded corners (2,2), the installer's
// main window:
//   Skin        the skins' values: size 6, sharpness 10, darkness 20, position 1,1;
//   Widest      size 20, sharpness 20: the largest brush (41 x 41) and the widest edge;
//   Reference   painting a surface of the same size with one colour through cairo, the
//               least any shadow of that size costs to produce.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

#include "platform/window_region.h"
#include "skin/window/shadow_bitmap.h"

namespace {

constexpr platform::Size kParent{600, 400};

std::vector<SkinUI::ShadowRowSpan> ParentRows() {
  const auto region = platform::WindowRegion::RoundRect({0, 0, 601, 401}, {2, 2});
  std::vector<SkinUI::ShadowRowSpan> rows(kParent.cy);
  for (int y = 0; y < kParent.cy; ++y) {
    if (auto span = region.RowSpan(y))
      rows[y] = {span->first, span->last};
  }
  return rows;
}

void RunShadow(benchmark::State& state, const SkinUI::ShadowParams& params) {
  const std::vector<SkinUI::ShadowRowSpan> rows = ParentRows();
  for (auto _ : state) {
    SkinUI::ShadowBitmap bitmap = SkinUI::ComputeShadow(kParent, rows, params);
    benchmark::DoNotOptimize(bitmap.pixels.data());
  }
}

void Skin(benchmark::State& state) {
  RunShadow(state, {.color = 0x26003B76,
                    .darkness = 20,
                    .sharpness = 10,
                    .size = 6,
                    .xOffset = 1,
                    .yOffset = 1});
}
BENCHMARK(Skin)->Unit(benchmark::kMicrosecond);

void Widest(benchmark::State& state) {
  RunShadow(state, {.color = 0x26003B76,
                    .darkness = 150,
                    .sharpness = 20,
                    .size = 20,
                    .xOffset = 1,
                    .yOffset = 1});
}
BENCHMARK(Widest)->Unit(benchmark::kMicrosecond);

void Reference(benchmark::State& state) {
  for (auto _ : state) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kParent.cx + 12, kParent.cy + 12);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0.46, 0.23, 0, 0.08);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_surface_destroy(surface);
  }
}
BENCHMARK(Reference)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
