/*
 * Keeps a drop shadow beside a parent window, drawn in a separate shadow window that the parent
 * owns and that is only made when the platform has a compositor. The parent's messages must be
 * passed to OnParentMessage, which moves the shadow, hides it or redraws it as the parent moves,
 * resizes, shows, hides, maximises or minimises. Update draws either a nine-grid image set by
 * SetImage or a shadow computed from the parent's region, then sizes the shadow window to that
 * picture at ShadowOrigin. The status_ bits kEnabled, kParentVisible and kVisible record which of
 * these states holds, and setters redraw only while kVisible is set.
 */
#include "skin/window/wnd_shadow.h"

#include <cairo.h>

#include <cstring>
#include <vector>

#include "skin/window/shadow_bitmap.h"

namespace SkinUI {

namespace {

constexpr int kMaxSharpness = 20;
constexpr int kMaxExtent = 20;  // size and offsets, either way

// How far an image shadow may reach beyond the parent, and shift its hole: its surface is
// the parent's size grown by the corner.
constexpr int kMaxImageExtent = 256;

// Size and offsets must lie in -20..20, so the int8_t fields hold them exactly; 21 is rejected.
bool WithinExtent(int value) {
  return value >= -kMaxExtent && value <= kMaxExtent;
}

// All four edges must lie in [least, most]; a corner of {0, 0, 300, 0} fails against 256.
bool WithinRange(const Rect& rect, int least, int most) {
  for (int value : {rect.left, rect.top, rect.right, rect.bottom}) {
    if (value < least || value > most)
      return false;
  }
  return true;
}

Size RectSize(const Rect& rect) {
  return {rect.Width(), rect.Height()};
}

// The parent's shape as one span per row; none without a region.
std::vector<ShadowRowSpan> ParentRows(HWND parent, Size parentSize) {
  std::vector<ShadowRowSpan> rows;
  const std::optional<platform::WindowRegion> region = platform::GetWindowRegion(parent);
  // With no region the result is empty, and ComputeShadow gets no rows.
  if (!region)
    return rows;
  // A negative height gives zero rows; a row the region does not cover keeps a default span.
  rows.resize(static_cast<size_t>(std::max(parentSize.cy, 0)));
  for (int y = 0; y < parentSize.cy; ++y) {
    if (std::optional<platform::WindowRegion::Span> span = region->RowSpan(y))
      rows[y] = {span->first, span->last};
  }
  return rows;
}

}  // namespace

intptr_t CWndShadow::ShadowProcedure::HandleMessage(HWND window, uint32_t message, uintptr_t wParam,
                                                    intptr_t lParam) {
  return platform::DefWindowProc(window, message, wParam, lParam);
}

CWndShadow::CWndShadow() = default;

CWndShadow::~CWndShadow() {
  DestroyShadowWindow();
}

// Creating again first destroys the previous shadow window. Without a compositor window_ stays
// null, so showing and drawing do nothing.
void CWndShadow::Create(HWND parent) {
  DestroyShadowWindow();
  parent_ = parent;
  if (platform::HasCompositor()) {
    platform::WindowOptions options;
    options.kind = platform::WindowKind::kShadow;
    options.owner = parent;
    window_ = platform::CreateWindow(&procedure_, options);
  }
  // A hidden parent leaves the shadow enabled only; a maximised or minimised parent counts as
  // visible but keeps its shadow hidden; otherwise the shadow is shown and drawn at once.
  if (!platform::IsWindowVisible(parent)) {
    status_ = kEnabled;
  } else if (platform::IsZoomed(parent) || platform::IsIconic(parent)) {
    status_ = kEnabled | kParentVisible;
  } else {
    status_ = kEnabled | kVisible | kParentVisible;
    ShowShadowWindow(true);
    Update(parent);
  }
}

void CWndShadow::OnParentMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Before Create, or after the parent's kWmNcDestroy, messages are ignored.
  if (!parent_)
    return;
  switch (message) {
    // Only the shadow window goes here; parent_ and status_ stay until kWmNcDestroy.
    case platform::kWmDestroy:
      DestroyShadowWindow();
      break;
    case platform::kWmMove:
      // A move keeps the shadow's size and only shifts it: a parent at (100, 50) with size 5 and
      // offsets 2 and 3 puts the shadow at (97, 48).
      if ((status_ & kVisible) && window_) {
        const Point origin = ShadowOrigin(platform::GetWindowRect(parent_));
        Rect rect = platform::GetWindowRect(window_);
        rect.Offset(origin.x - rect.left, origin.y - rect.top);
        platform::MoveWindow(window_, rect);
      }
      break;
    case platform::kWmSize:
      // Width and height are unsigned 16-bit numbers here, unlike a point's coordinates.
      OnParentSize(wParam,
                   {static_cast<int>(lParam & 0xFFFF), static_cast<int>((lParam >> 16) & 0xFFFF)});
      break;
    case platform::kWmPaint:
      // Picks up a redraw put off by a grown size or by the parent being shown.
      if (updatePending_) {
        Update(parent_);
        updatePending_ = false;
      }
      break;
    case platform::kWmActivate:
    case platform::kWmExitSizeMove:
      RedrawIfVisible();
      break;
    case platform::kWmShowWindow:
      OnParentShow(wParam != 0);
      break;
    case platform::kWmNcDestroy:
      DestroyShadowWindow();
      parent_ = nullptr;
      status_ = 0;
      break;
    default:
      break;
  }
}

void CWndShadow::OnParentSize(uintptr_t kind, Size size) {
  if (!(status_ & kEnabled))
    return;
  // The shadow hides when the parent is maximised or minimised; the next restore size clears this
  // below.
  if (kind == platform::kSizeMaximized || kind == platform::kSizeMinimized) {
    ShowShadowWindow(false);
    status_ &= ~kVisible;
  } else if (status_ & kParentVisible) {
    // A grown parent has not painted its new area yet: the shadow follows its next paint.
    if (size.cx <= lastParentSize_.cx && size.cy <= lastParentSize_.cy)
      Update(parent_);
    else
      updatePending_ = true;
    // Shows the shadow again after a restore, since maximising or minimising cleared kVisible.
    if (!(status_ & kVisible)) {
      ShowShadowWindow(true);
      status_ |= kVisible;
    }
  }
  // Recorded in every enabled case, so the next size compares against it.
  lastParentSize_ = size;
}

void CWndShadow::OnParentShow(bool show) {
  if (!(status_ & kEnabled))
    return;
  if (!show) {
    ShowShadowWindow(false);
    status_ &= ~(kVisible | kParentVisible);
    return;
  }
  // Repeated show messages while the parent already counts as visible change nothing.
  if (status_ & kParentVisible)
    return;
  status_ |= kParentVisible;
  // A parent shown minimised or maximised keeps its shadow hidden until it is restored.
  if (platform::IsZoomed(parent_) || platform::IsIconic(parent_))
    return;
  // The picture waits for the parent's first paint, as the parent has not drawn itself yet.
  updatePending_ = true;
  ShowShadowWindow(true);
  status_ |= kVisible;
}

bool CWndShadow::SetSize(int size) {
  if (!WithinExtent(size))
    return false;
  size_ = static_cast<int8_t>(size);
  RedrawIfVisible();
  return true;
}

bool CWndShadow::SetSharpness(int sharpness) {
  if (sharpness < 0 || sharpness > kMaxSharpness)
    return false;
  sharpness_ = static_cast<uint8_t>(sharpness);
  RedrawIfVisible();
  return true;
}

bool CWndShadow::SetDarkness(int darkness) {
  if (darkness < 0 || darkness > 255)
    return false;
  darkness_ = static_cast<uint8_t>(darkness);
  RedrawIfVisible();
  return true;
}

bool CWndShadow::SetPosition(int x, int y) {
  if (!WithinExtent(x) || !WithinExtent(y))
    return false;
  xOffset_ = static_cast<int8_t>(x);
  yOffset_ = static_cast<int8_t>(y);
  RedrawIfVisible();
  return true;
}

bool CWndShadow::SetColor(uint32_t color) {
  color_ = color;
  RedrawIfVisible();
  return true;
}

// Returns true only when an image was kept; a null image returns to the computed shadow, though
// corner and hole offset are still stored.
bool CWndShadow::SetImage(const TImageInfo* image, const Rect& corner, const Rect& holeOffset) {
  if (!WithinRange(corner, 0, kMaxImageExtent) ||
      !WithinRange(holeOffset, -kMaxImageExtent, kMaxImageExtent))
    return false;
  if (image && image->surface) {
    // A reference of our own: the skin's image cache may go before this shadow does.
    image_ = std::make_unique<TImageInfo>();
    image_->surface.reset(cairo_surface_reference(image->surface.get()));
    image_->width = image->width;
    image_->height = image->height;
    image_->alpha = image->alpha;
  } else {
    image_.reset();
  }
  imageCorner_ = corner;
  imageHoleOffset_ = holeOffset;
  RedrawIfVisible();
  return image_ != nullptr;
}

void CWndShadow::Update(HWND parent) {
  // Nothing happens without a live shadow window, as when there is no compositor or it was
  // destroyed.
  if (!window_ || !platform::IsWindow(window_))
    return;
  const Rect parentRect = platform::GetWindowRect(parent);
  const Size parentSize = RectSize(parentRect);
  SurfacePtr surface =
      image_ ? DrawImageShadow(parentSize) : DrawComputedShadow(parent, parentSize);
  const Point origin = ShadowOrigin(parentRect);
  // With no picture the shadow window shrinks to an empty rectangle at the origin instead of being
  // hidden.
  if (!surface) {
    platform::MoveWindow(window_, {origin.x, origin.y, origin.x, origin.y});
    return;
  }
  const int width = cairo_image_surface_get_width(surface.get());
  const int height = cairo_image_surface_get_height(surface.get());
  platform::MoveWindow(window_, {origin.x, origin.y, origin.x + width, origin.y + height});
  platform::UpdateLayeredWindow(window_, surface.get());
}

// An image shadow reaches out by its corner on the top and left; a computed one reaches out by
// size_ on each side, shifted by the offsets.
Point CWndShadow::ShadowOrigin(const Rect& parent) const {
  if (image_)
    return {parent.left - imageCorner_.left, parent.top - imageCorner_.top};
  return {parent.left + xOffset_ - size_, parent.top + yOffset_ - size_};
}

SurfacePtr CWndShadow::DrawImageShadow(Size parentSize) const {
  // The parent's size grown by the corner: a 400x300 parent with all corners 10 gives 420x320.
  const int width = parentSize.cx + imageCorner_.left + imageCorner_.right;
  const int height = parentSize.cy + imageCorner_.top + imageCorner_.bottom;
  if (width <= 0 || height <= 0)
    return nullptr;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  ContextPtr cr(cairo_create(surface.get()));
  // Each edge's inset is the corner plus the hole offset, so a corner of 10 with an offset of -2
  // gives 8.
  const Rect insets{
      imageCorner_.left + imageHoleOffset_.left, imageCorner_.top + imageHoleOffset_.top,
      imageCorner_.right + imageHoleOffset_.right, imageCorner_.bottom + imageHoleOffset_.bottom};
  const Rect whole{0, 0, width, height};
  CRenderEngine::DrawImage(cr.get(), *image_, whole, whole, {}, insets, 255, true);
  cairo_surface_flush(surface.get());
  return surface;
}

SurfacePtr CWndShadow::DrawComputedShadow(HWND parent, Size parentSize) const {
  const std::vector<ShadowRowSpan> rows = ParentRows(parent, parentSize);
  const ShadowParams params{.color = color_,
                            .darkness = darkness_,
                            .sharpness = sharpness_,
                            .size = size_,
                            .xOffset = xOffset_,
                            .yOffset = yOffset_};
  const ShadowBitmap bitmap = ComputeShadow(parentSize, rows, params);
  // An empty bitmap means there is nothing to draw.
  if (bitmap.pixels.empty())
    return nullptr;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  // Cairo requires a flush before writing its pixel data directly and mark_dirty after the writes.
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  // Cairo's stride may exceed width * 4 bytes, while the bitmap's rows are packed, so rows are
  // copied one at a time.
  const size_t rowBytes = static_cast<size_t>(bitmap.width) * sizeof(uint32_t);
  for (int y = 0; y < bitmap.height; ++y)
    std::memcpy(data + static_cast<size_t>(y) * stride,
                bitmap.pixels.data() + static_cast<size_t>(y) * bitmap.width, rowBytes);
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

void CWndShadow::ShowShadowWindow(bool show) {
  // Shown without activation, so the parent keeps the focus.
  if (window_)
    platform::ShowWindow(window_, show, false);
}

void CWndShadow::RedrawIfVisible() {
  if ((status_ & kVisible) && parent_)
    Update(parent_);
}

void CWndShadow::DestroyShadowWindow() {
  if (window_ && platform::IsWindow(window_))
    platform::DestroyWindow(window_);
  // Cleared even when the window was already gone, so later calls skip it.
  window_ = nullptr;
}

}  // namespace SkinUI
