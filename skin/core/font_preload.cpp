#include "skin/core/font_preload.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "skin/core/font_info.h"

namespace SkinUI {
namespace {

struct Preload {
  std::mutex mutex;
  std::atomic<bool> pending{false};
  std::jthread thread;              // joined at exit when nobody took the fonts
  PangoFontMap* fontMap = nullptr;  // the thread's until it is joined
  ~Preload() {
    if (thread.joinable())
      thread.join();
    if (fontMap)
      g_object_unref(fontMap);
  }
};

Preload& State() {
  static Preload preload;
  return preload;
}

// What the first window measures and draws first: the default face, Latin and CJK, laid out
// for an image surface as pango_cairo_create_layout would.
PangoFontMap* LoadFonts() {
  PangoFontMap* fontMap = pango_cairo_font_map_new();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoContext* context = pango_font_map_create_context(fontMap);
  pango_cairo_update_context(cr, context);
  PangoLayout* layout = pango_layout_new(context);
  const TFontInfo font = TFontInfo::Describe(kDefaultFontFace, kDefaultFontSize, false, false);
  pango_layout_set_font_description(layout, font.description.get());
  pango_layout_set_text(layout, kMeasuredText, -1);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  g_object_unref(context);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return fontMap;
}

}  // namespace

void PreloadFonts() {
  Preload& preload = State();
  std::lock_guard lock(preload.mutex);
  static bool started = false;
  if (started)
    return;
  started = true;
  preload.pending.store(true);
  preload.thread = std::jthread([&preload] { preload.fontMap = LoadFonts(); });
}

void TakePreloadedFonts() {
  Preload& preload = State();
  if (!preload.pending.load())
    return;
  std::lock_guard lock(preload.mutex);
  if (!preload.thread.joinable())
    return;
  preload.thread.join();
  preload.pending.store(false);
  pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(preload.fontMap));
  g_object_unref(preload.fontMap);
  preload.fontMap = nullptr;
}

}  // namespace SkinUI
