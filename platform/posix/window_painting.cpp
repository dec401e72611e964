// What the window system draws with cairo: shadow windows' content and window icons. It travels
// with the backends, so that a process that never opens a window does not need cairo at all.
#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "platform/embedded_resource.h"
#include "platform/posix/window_registry.h"
#include "platform/surface_ptr.h"
#include "platform/window_backend.h"
#include "platform/window_system.h"

namespace platform {
namespace {

std::shared_ptr<WindowRecord> Own(HWND window) {
  return WindowRegistry::Instance().FindOwn(window);
}

}  // namespace

bool UpdateLayeredWindow(HWND window, cairo_surface_t* surface) {
  std::shared_ptr<WindowRecord> record = Own(window);
  if (!record || record->destroying || record->kind != WindowKind::kShadow || !surface ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
    return false;
  const Size size = record->ClientSize();
  if (cairo_image_surface_get_width(surface) != size.cx ||
      cairo_image_surface_get_height(surface) != size.cy)
    return false;
  // Kept as the back buffer, so that a lost area is painted again from it.
  if (!record->EnsureBackBuffer())
    return false;
  cairo_surface_t* buffer = record->backBuffer.get();
  cairo_t* cr = cairo_create(buffer);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(buffer);
  if (record->visible && size.cx > 0 && size.cy > 0)
    CurrentWindowBackend()->Present(window, buffer, record->ClientRect());
  return true;
}

namespace {

std::optional<IconImage> DecodePng(std::span<const std::byte> bytes) {
  struct Reader {
    std::span<const std::byte> rest;
    static cairo_status_t Read(void* closure, unsigned char* data, unsigned int length) {
      auto* reader = static_cast<Reader*>(closure);
      if (length > reader->rest.size())
        return CAIRO_STATUS_READ_ERROR;
      std::memcpy(data, reader->rest.data(), length);
      reader->rest = reader->rest.subspan(length);
      return CAIRO_STATUS_SUCCESS;
    }
  } reader{bytes};
  SurfacePtr image(cairo_image_surface_create_from_png_stream(&Reader::Read, &reader));
  if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
    return std::nullopt;
  // The PNG's straight alpha is what window icons take; cairo hands it premultiplied.
  SurfacePtr argb(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                             cairo_image_surface_get_width(image.get()),
                                             cairo_image_surface_get_height(image.get())));
  cairo_t* cr = cairo_create(argb.get());
  cairo_set_source_surface(cr, image.get(), 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(argb.get());
  IconImage icon;
  icon.width = cairo_image_surface_get_width(argb.get());
  icon.height = cairo_image_surface_get_height(argb.get());
  const int stride = cairo_image_surface_get_stride(argb.get());
  const unsigned char* data = cairo_image_surface_get_data(argb.get());
  icon.argb.reserve(static_cast<size_t>(icon.width) * icon.height);
  for (int y = 0; y < icon.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < icon.width; ++x) {
      const uint32_t pixel = row[x];
      const uint32_t alpha = pixel >> 24;
      auto channel = [&](int shift) -> uint32_t {
        const uint32_t value = (pixel >> shift) & 0xFF;
        return alpha == 0 ? 0 : std::min<uint32_t>(255, (value * 255 + alpha / 2) / alpha);
      };
      icon.argb.push_back((alpha << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0));
    }
  }
  return icon;
}

uint32_t Little(std::span<const std::byte> bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i)
    value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

// The images of an .ico file that are PNGs (a Windows icon keeps its larger sizes so); the
// older bitmap entries are skipped. An entry that points outside the file is skipped too.
std::vector<IconImage> DecodeIco(std::span<const std::byte> bytes) {
  std::vector<IconImage> icons;
  constexpr size_t kHeader = 6;
  constexpr size_t kEntry = 16;
  if (bytes.size() < kHeader || Little(bytes, 0, 2) != 0 || Little(bytes, 2, 2) != 1)
    return icons;
  const size_t count = Little(bytes, 4, 2);
  if (bytes.size() < kHeader + count * kEntry)
    return icons;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = kHeader + i * kEntry;
    const size_t size = Little(bytes, entry + 8, 4);
    const size_t offset = Little(bytes, entry + 12, 4);
    if (offset > bytes.size() || size > bytes.size() - offset)
      continue;
    if (std::optional<IconImage> icon = DecodePng(bytes.subspan(offset, size)))
      icons.push_back(std::move(*icon));
  }
  return icons;
}

}  // namespace

std::vector<IconImage> LoadIconResource(int id) {
  std::span<const std::byte> bytes = FindEmbeddedResource("ICON", id);
  if (bytes.empty())
    return {};
  if (std::optional<IconImage> single = DecodePng(bytes))
    return {std::move(*single)};
  return DecodeIco(bytes);
}

}  // namespace platform
