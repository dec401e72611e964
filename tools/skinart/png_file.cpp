/*
 * Turns a cairo image surface into a PNG file and packs PNG images into an icon file. WritePng
 * converts the surface's premultiplied pixels to straight RGBA, then PngWriter counts distinct
 * colours and writes a palette image when there are at most 256, otherwise 8-bit RGB or RGBA.
 * Palette order comes from the sorted colour keys, so the bytes follow from the pixel values
 * alone. WriteIco builds the whole icon in memory, a header and one directory entry per image
 * followed by the images, and writes it in one go.
 */
#include "tools/skinart/png_file.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace skinart {
namespace {

// Key packs the channels as 0xRRGGBBAA, so alpha sits in the low byte; the palette code tests key
// & 0xFF for translucency and shifts the key to read the colour back.
struct Rgba {
  uint8_t r, g, b, a;
  uint32_t Key() const {
    return (uint32_t{r} << 24) | (uint32_t{g} << 16) | (uint32_t{b} << 8) | a;
  }
};

// Lets the unique_ptr close the output file once the writer is destroyed.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// Cairo keeps premultiplied native-endian ARGB; PNG wants straight RGBA.
std::vector<Rgba> StraightPixels(cairo_surface_t* surface, int width, int height) {
  // Flushing first makes any pending drawing reach the pixel data before it is read.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<Rgba> pixels;
  pixels.reserve(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // Rows lie stride bytes apart, which may be more than width * 4, so each row is located from
    // the stride.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t argb = row[x];
      const uint32_t a = argb >> 24;
      auto straight = [a](uint32_t c) {
        // Rounds to the nearest value: a channel of 64 at alpha 128 gives (64 * 255 + 64) / 128 =
        // 128. Fully transparent pixels become 0,0,0,0, so all invisible pixels share one key.
        return static_cast<uint8_t>(a == 0 ? 0 : (c * 255 + a / 2) / a);
      };
      pixels.push_back(Rgba{straight((argb >> 16) & 0xFF), straight((argb >> 8) & 0xFF),
                            straight(argb & 0xFF), static_cast<uint8_t>(a)});
    }
  }
  return pixels;
}

class PngWriter {
 public:
  PngWriter(const std::filesystem::path& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (!file_)
      throw std::runtime_error("cannot write " + path.string());
    // Fail replaces libpng's error handling, so a libpng error ends the process instead of
    // returning here.
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &Fail, nullptr);
    info_ = png_ ? png_create_info_struct(png_) : nullptr;
    if (!png_ || !info_)
      throw std::runtime_error("libpng could not start");
    png_init_io(png_, file_.get());
    png_set_compression_level(png_, 9);
  }
  ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  void Write(int width, int height, const std::vector<Rgba>& pixels) {
    std::map<uint32_t, int> palette;
    for (const Rgba& p : pixels) {
      // Only distinct keys count; the scan stops at the 257th, which already rules out a palette.
      // The zero values are overwritten with indices in WritePalette.
      palette.emplace(p.Key(), 0);
      if (palette.size() > 256)
        break;
    }
    if (palette.size() <= 256)
      WritePalette(width, height, pixels, palette);
    else
      WriteTrueColour(width, height, pixels);
  }

 private:
  // libpng cannot unwind C++ frames; a generator that cannot write its output just stops.
  [[noreturn]] static void Fail(png_structp, png_const_charp message) {
    std::fprintf(stderr, "quorvane-skinart: libpng: %s\n", message);
    std::exit(1);
  }

  void WritePalette(int width, int height, const std::vector<Rgba>& pixels,
                    std::map<uint32_t, int>& palette) {
    // Translucent entries first, so the transparency chunk stays short.
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    std::vector<uint32_t> order;
    for (auto& [key, index] : palette)
      if ((key & 0xFF) != 0xFF)
        order.push_back(key);
    // Translucent keys take the lowest indices, so the tRNS entries cover just them and later,
    // opaque entries need no alpha entry.
    const size_t translucent = order.size();
    for (auto& [key, index] : palette)
      if ((key & 0xFF) == 0xFF)
        order.push_back(key);
    for (size_t i = 0; i < order.size(); ++i) {
      const uint32_t key = order[i];
      palette[key] = static_cast<int>(i);
      colours.push_back(png_color{static_cast<png_byte>(key >> 24),
                                  static_cast<png_byte>(key >> 16),
                                  static_cast<png_byte>(key >> 8)});
      if (i < translucent)
        alphas.push_back(static_cast<png_byte>(key & 0xFF));
    }
    // The smallest depth that holds every index: 3 colours need 2 bits, 5 to 16 need 4, 17 or more
    // need 8.
    const int depth = order.size() <= 2 ? 1 : order.size() <= 4 ? 2 : order.size() <= 16 ? 4 : 8;
    png_set_IHDR(png_, info_, width, height, depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png_, info_, colours.data(), static_cast<int>(colours.size()));
    if (!alphas.empty())
      png_set_tRNS(png_, info_, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    png_write_info(png_, info_);
    // Packing lets each row hold one byte per pixel while libpng packs the indices down to the
    // chosen depth.
    png_set_packing(png_);
    std::vector<png_byte> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        row[x] = static_cast<png_byte>(palette[pixels[static_cast<size_t>(y) * width + x].Key()]);
      png_write_row(png_, row.data());
    }
    png_write_end(png_, nullptr);
  }

  void WriteTrueColour(int width, int height, const std::vector<Rgba>& pixels) {
    bool opaque = true;
    for (const Rgba& p : pixels)
      opaque = opaque && p.a == 0xFF;
    const int channels = opaque ? 3 : 4;
    png_set_IHDR(png_, info_, width, height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png_, info_);
    std::vector<png_byte> row(static_cast<size_t>(width) * channels);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgba& p = pixels[static_cast<size_t>(y) * width + x];
        const png_byte values[4] = {p.r, p.g, p.b, p.a};
        // Copies only the first `channels` values, so an RGB row leaves out alpha.
        std::copy(values, values + channels, row.begin() + static_cast<ptrdiff_t>(x) * channels);
      }
      png_write_row(png_, row.data());
    }
    png_write_end(png_, nullptr);
  }

  std::unique_ptr<FILE, FileCloser> file_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

}  // namespace

void WritePng(cairo_surface_t* surface, const std::filesystem::path& path) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const std::vector<Rgba> pixels = StraightPixels(surface, width, height);
  // Creates the output folder first, since fopen does not create folders.
  std::filesystem::create_directories(path.parent_path());
  PngWriter(path).Write(width, height, pixels);
}

void WriteIco(const std::filesystem::path& path, const std::vector<int>& sizes,
              const std::vector<std::string>& pngs) {
  std::string ico;
  // ICO fields are little-endian: low byte first.
  auto put16 = [&](uint32_t v) {
    ico += static_cast<char>(v & 0xFF);
    ico += static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  // Header (reserved, type 1 = icon, count), a 16-byte entry per image, then the images.
  put16(0);
  put16(1);
  put16(static_cast<uint32_t>(pngs.size()));
  // The first image follows the 6-byte header and a 16-byte entry per image: for 5 images, offset
  // 86.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(pngs.size());
  for (size_t i = 0; i < pngs.size(); ++i) {
    // The side is stored in one byte, where 0 stands for 256, so sizes of 256 and above are
    // written as 0.
    const uint32_t side = sizes[i] >= 256 ? 0 : static_cast<uint32_t>(sizes[i]);  // 0: 256
    ico += static_cast<char>(side);
    ico += static_cast<char>(side);
    ico += '\0';  // no palette
    ico += '\0';
    put16(1);   // planes
    put16(32);  // bits per pixel
    put32(static_cast<uint32_t>(pngs[i].size()));
    put32(offset);
    // Each image begins where the one before it ends, so the offset advances by that image's
    // length.
    offset += static_cast<uint32_t>(pngs[i].size());
  }
  for (const std::string& png : pngs)
    ico += png;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(ico.data(), static_cast<std::streamsize>(ico.size()));
  // The stream's state reports a failure either to open the file or to write it.
  if (!file)
    throw std::runtime_error("cannot write " + path.string());
}

}  // namespace skinart
