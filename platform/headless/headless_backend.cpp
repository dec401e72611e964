/*
 * Keeps every window as a Frame record in frames_, keyed by window and guarded by mutex_, which
 * each public member except CreateSurface and FinishDrawing locks. Present copies the dirty part
 * of a drawn surface into the window's stored frame. PresentedFrame hands tests a private copy of
 * that frame, with the window's region applied to the copy only. Queries use find and answer with
 * defaults for unknown windows, while setters and Present use operator[] and so create a record on
 * first use.
 */
#include "platform/headless/headless_backend.h"

namespace platform {
namespace {

// Copies `area` of `from` into the same place of `to`, replacing what was there.
void CopyArea(cairo_surface_t* from, cairo_surface_t* to, const Rect& area) {
  cairo_t* cr = cairo_create(to);
  // SOURCE replaces destination pixels, alpha included, instead of blending over them, so
  // transparent parts of the drawing stay transparent in the frame.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, from, 0, 0);
  cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
  cairo_fill(cr);
  cairo_destroy(cr);
  // Flushing makes the copied pixels visible to code that reads the image data directly, as
  // ClearOutside does.
  cairo_surface_flush(to);
}

SurfacePtr NewSurface(int width, int height) {
  // Cairo starts an image surface with all bytes zero, so a new frame is fully transparent until
  // something is copied in.
  return SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

// What the display would not show of the window: the pixels outside its region.
void ClearOutside(cairo_surface_t* surface, const WindowRegion& region) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < height; ++y) {
    // Rows are stride bytes apart, which can exceed width times four, so each row is addressed
    // from the stride and then indexed as 32-bit ARGB pixels.
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      if (!region.Contains({x, y}))
        row[x] = 0;
    }
  }
  // Cairo must be told that the pixel data changed behind its back, or later drawing from this
  // surface could use stale data.
  cairo_surface_mark_dirty(surface);
}

}  // namespace

void HeadlessBackend::Reset(Size screen) {
  std::lock_guard lock(mutex_);
  screen_ = screen;
  // Window records in frames_ are kept; only the screen, clipboard and compositor flag start over.
  clipboard_.clear();
  compositor_ = false;
}

SurfacePtr HeadlessBackend::PresentedFrame(HWND window) {
  std::lock_guard lock(mutex_);
  auto it = frames_.find(window);
  if (it == frames_.end() || !it->second.surface)
    return nullptr;
  cairo_surface_t* frame = it->second.surface.get();
  const int width = cairo_image_surface_get_width(frame);
  const int height = cairo_image_surface_get_height(frame);
  // The copy is made under the lock, so the caller gets pixels that later presents cannot change.
  SurfacePtr copy = NewSurface(width, height);
  CopyArea(frame, copy.get(), {0, 0, width, height});
  if (it->second.region)
    ClearOutside(copy.get(), *it->second.region);
  return copy;
}

void HeadlessBackend::SetCompositor(bool present) {
  std::lock_guard lock(mutex_);
  compositor_ = present;
}

bool HeadlessBackend::HasCompositor() {
  std::lock_guard lock(mutex_);
  return compositor_;
}

std::vector<IconImage> HeadlessBackend::IconsOf(HWND window) {
  std::lock_guard lock(mutex_);
  auto it = frames_.find(window);
  // find is used so that asking about an unknown window creates no record.
  return it == frames_.end() ? std::vector<IconImage>() : it->second.icons;
}

WindowState HeadlessBackend::StateOf(HWND window) {
  std::lock_guard lock(mutex_);
  auto it = frames_.find(window);
  return it == frames_.end() ? WindowState::kNormal : it->second.state;
}

void HeadlessBackend::SetState(HWND window, WindowState state) {
  std::lock_guard lock(mutex_);
  // operator[] creates a record with default fields for a window never created.
  frames_[window].state = state;
}

void HeadlessBackend::SetRegion(HWND window, const std::optional<WindowRegion>& region) {
  std::lock_guard lock(mutex_);
  frames_[window].region = region;
}

void HeadlessBackend::SetIcon(HWND window, const std::vector<IconImage>& sizes) {
  std::lock_guard lock(mutex_);
  frames_[window].icons = sizes;
}

Rect HeadlessBackend::LastPresentedArea(HWND window) {
  std::lock_guard lock(mutex_);
  auto it = frames_.find(window);
  return it == frames_.end() ? Rect{} : it->second.lastArea;
}

Cursor HeadlessBackend::CursorOf(HWND window) {
  std::lock_guard lock(mutex_);
  auto it = frames_.find(window);
  return it == frames_.end() ? Cursor::kArrow : it->second.cursor;
}

bool HeadlessBackend::Create(HWND window, const WindowOptions&) {
  std::lock_guard lock(mutex_);
  // A second Create for the same window discards its earlier frame, cursor, region, icons and
  // state.
  frames_[window] = Frame{};
  return true;
}

void HeadlessBackend::Destroy(HWND window) {
  std::lock_guard lock(mutex_);
  frames_.erase(window);
}

void HeadlessBackend::SetCursor(HWND window, Cursor cursor) {
  std::lock_guard lock(mutex_);
  frames_[window].cursor = cursor;
}

std::wstring HeadlessBackend::ClipboardText() {
  std::lock_guard lock(mutex_);
  return clipboard_;
}

void HeadlessBackend::SetClipboardText(const std::wstring& text) {
  std::lock_guard lock(mutex_);
  clipboard_ = text;
}

std::shared_ptr<cairo_surface_t> HeadlessBackend::CreateSurface(Size size) {
  return MakeBackBuffer(size);
}

void HeadlessBackend::FinishDrawing(cairo_surface_t* surface) {
  // Only flushes; nothing is shown until Present.
  cairo_surface_flush(surface);
}

void HeadlessBackend::Present(HWND window, cairo_surface_t* surface, const Rect& dirty) {
  // The size is read before locking because it belongs to the caller's surface, not to shared
  // state.
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  std::lock_guard lock(mutex_);
  Frame& frame = frames_[window];
  // A resized window presents its whole new surface, so a fresh frame loses nothing.
  if (!frame.surface || cairo_image_surface_get_width(frame.surface.get()) != width ||
      cairo_image_surface_get_height(frame.surface.get()) != height)
    frame.surface = NewSurface(width, height);
  // Only the dirty part is copied; pixels outside it keep what earlier presents left. With a
  // 400x300 surface and dirty {10, 10, 50, 50}, a 40x40 block is replaced.
  CopyArea(surface, frame.surface.get(), dirty);
  frame.lastArea = dirty;
}

Rect HeadlessBackend::WorkArea(const Rect&) {
  std::lock_guard lock(mutex_);
  // The given rectangle is ignored: the whole chosen screen, from the origin, is the work area.
  return {0, 0, screen_.cx, screen_.cy};
}

}  // namespace platform
