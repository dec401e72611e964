// A black PNG of any size that stays small on disk: one bit per pixel, every row zero, so
// that deflate packs it about a thousand to one (20000 x 20000 pixels take some 50 KB).
// Decoded, it takes width x height x 4 bytes like any other image.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace SkinTest {

namespace blank_png_detail {

inline void AppendBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

inline void AppendChunk(std::string& png, std::string_view type, std::string_view data) {
  AppendBigEndian(png, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type) + std::string(data);
  png += body;
  AppendBigEndian(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                   static_cast<uInt>(body.size()))));
}

// `size` zero bytes, deflated.
inline std::string DeflatedZeros(size_t size) {
  const std::string block(1 << 16, '\0');
  z_stream stream{};
  deflateInit(&stream, Z_BEST_COMPRESSION);
  std::string out;
  char buffer[16384];
  for (size_t done = 0;;) {
    const size_t take = std::min(block.size(), size - done);
    done += take;
    const bool last = done == size;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    stream.avail_in = static_cast<uInt>(take);
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
    if (last)
      break;
  }
  deflateEnd(&stream);
  return out;
}

inline std::string PngOf(uint32_t width, uint32_t height, std::string_view idat) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  AppendBigEndian(header, width);
  AppendBigEndian(header, height);
  header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, greyscale, no interlace
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", idat);
  AppendChunk(png, "IEND", {});
  return png;
}

}  // namespace blank_png_detail

inline std::string BlankPng(uint32_t width, uint32_t height) {
  // Each row is a filter byte and the bits, all zero.
  const size_t row = 1 + (size_t{width} + 7) / 8;
  return blank_png_detail::PngOf(width, height, blank_png_detail::DeflatedZeros(row * height));
}

// A small picture whose data inflates to `inflated` bytes, far more than its rows: what it
// declares looks harmless, what it holds is not.
inline std::string OverlongPng(uint32_t width, uint32_t height, size_t inflated) {
  return blank_png_detail::PngOf(width, height, blank_png_detail::DeflatedZeros(inflated));
}

}  // namespace SkinTest
