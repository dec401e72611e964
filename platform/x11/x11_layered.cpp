// Frames put on screen, shaped windows, and layered ones (the shadow) under a compositor.
#include <X11/extensions/shape.h>
#include <cairo.h>

#include <optional>
#include <vector>

#include "platform/surface_ptr.h"
#include "platform/x11/x11_atoms.h"
#include "platform/x11/x11_backend.h"

namespace platform::x11 {
namespace {

// Per-row rectangles of a region, rows with the same span joined.
std::vector<XRectangle> RectanglesOf(const WindowRegion& region) {
  std::vector<XRectangle> rectangles;
  const Rect bounds = region.Bounds();
  // Each row holds at most one span, with first and last both included. A row without a span is
  // skipped, and the gap stops merging because the next rectangle no longer touches the previous
  // one.
  for (int y = bounds.top; y < bounds.bottom; ++y) {
    std::optional<WindowRegion::Span> span = region.RowSpan(y);
    if (!span)
      continue;
    const auto x = static_cast<short>(span->first);
    const auto width = static_cast<unsigned short>(span->last - span->first + 1);
    // Rows 0 to 2 spanning 5 to 14 merge into x 5, y 0, width 10, height 3, and a row 3 spanning 4
    // to 14 starts a new rectangle. Rows come in order, so the result is sorted by y with one
    // rectangle per band, which matches the YXBanded ordering that SetRegion passes.
    if (!rectangles.empty() && rectangles.back().x == x && rectangles.back().width == width &&
        rectangles.back().y + rectangles.back().height == y) {
      ++rectangles.back().height;
      continue;
    }
    rectangles.push_back({x, static_cast<short>(y), width, 1});
  }
  return rectangles;
}

}  // namespace

bool X11Backend::HasCompositor() {
  std::lock_guard lock(mutex_);
  // A compositor is present when the selection atoms_->netCompositor has an owner; the round trip
  // can queue events, hence WakeIfQueued.
  const bool present = XGetSelectionOwner(display_, atoms_->netCompositor) != None;
  WakeIfQueued();
  return present;
}

// Shadows blend only where a compositor runs; elsewhere they are made but never shown.
std::optional<Visual*> X11Backend::LayeredVisual(WindowKind kind) {
  // nullopt means the window keeps the ordinary visual; ArgbVisual can also give nullopt when no
  // suitable visual exists.
  if (kind != WindowKind::kShadow || !XGetSelectionOwner(display_, atoms_->netCompositor))
    return std::nullopt;
  return ArgbVisual();
}

std::optional<Visual*> X11Backend::ArgbVisual() {
  XVisualInfo wanted{};
  wanted.screen = DefaultScreen(display_);
  wanted.depth = 32;
  wanted.c_class = TrueColor;
  int count = 0;
  XVisualInfo* info = XGetVisualInfo(display_, VisualScreenMask | VisualDepthMask | VisualClassMask,
                                     &wanted, &count);
  std::optional<Visual*> visual;
  for (int i = 0; i < count && !visual; ++i) {
    // Takes the first 32-bit TrueColor visual whose colour masks match cairo's ARGB32 word layout.
    if (info[i].red_mask == 0xFF0000 && info[i].green_mask == 0xFF00 && info[i].blue_mask == 0xFF)
      visual = info[i].visual;
  }
  if (info)
    XFree(info);
  return visual;
}

// An empty input shape.
void X11Backend::LetPointerThrough(Window id) {
  // With an empty input shape, pointer events pass through to the windows below.
  XShapeCombineRectangles(display_, id, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
}

void X11Backend::SetRegion(HWND window, const std::optional<WindowRegion>& region) {
  std::lock_guard lock(mutex_);
  NativeWindow* native = Find(window);
  if (!native)
    return;
  if (!region) {
    // Without a region, the window's plain rectangular shape is restored.
    XShapeCombineMask(display_, native->id, ShapeBounding, 0, 0, None, ShapeSet);
  } else {
    std::vector<XRectangle> rectangles = RectanglesOf(*region);
    XShapeCombineRectangles(display_, native->id, ShapeBounding, 0, 0, rectangles.data(),
                            static_cast<int>(rectangles.size()), ShapeSet, YXBanded);
  }
  XFlush(display_);
}

std::shared_ptr<cairo_surface_t> X11Backend::CreateSurface(Size size) {
  return MakeBackBuffer(size);
}

void X11Backend::FinishDrawing(cairo_surface_t* surface) {
  // Writes cairo's pending drawing into the image data that Present reads.
  cairo_surface_flush(surface);
}

void X11Backend::Present(HWND window, cairo_surface_t* surface, const Rect& dirty) {
  std::lock_guard lock(mutex_);
  NativeWindow* native = Find(window);
  // The dirty rectangle is clipped to the surface, so an area outside it, or an empty one, puts
  // nothing on screen.
  const Rect area = Rect::Intersection(dirty, {0, 0, cairo_image_surface_get_width(surface),
                                               cairo_image_surface_get_height(surface)});
  if (!native || area.IsEmpty())
    return;
  // The image borrows cairo's pixels: premultiplied 0xAARRGGBB words, as both visuals take.
  XImage* image =
      XCreateImage(display_, native->visual, native->depth, ZPixmap, 0,
                   reinterpret_cast<char*>(cairo_image_surface_get_data(surface)),
                   cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
                   32, cairo_image_surface_get_stride(surface));
  if (!image)
    return;
  // A GC is made and freed again for every present.
  GC gc = XCreateGC(display_, native->id, 0, nullptr);
  XPutImage(display_, native->id, gc, image, area.left, area.top, area.left, area.top, area.Width(),
            area.Height());
  XFreeGC(display_, gc);
  // Clearing data keeps XDestroyImage from freeing the buffer that cairo owns.
  image->data = nullptr;  // cairo's
  XDestroyImage(image);
  XFlush(display_);
  // The first frame put on screen schedules the input method, which ProcessEvents opens after the
  // Wake.
  if (!inputMethodOpened_ && !inputMethodDue_) {
    inputMethodDue_ = true;
    Wake();
  }
}

}  // namespace platform::x11
