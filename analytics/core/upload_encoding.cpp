/*
 * Turns a batch text into the collector's form body in three steps. GzipCompress deflates the text
 * into one gzip member, Base64Encode makes those bytes printable, and PercentEncode escapes the
 * characters a form value cannot carry. EncodeUploadBody runs the steps in that order, and only
 * the compression step can fail.
 */
#include "analytics/core/upload_encoding.h"

#include <zlib.h>

#include <memory>

#include "platform/debug_output.h"
#include "platform/unique_handle.h"

namespace analytics_core {
namespace {

constexpr size_t kChunkBytes = 32768;
constexpr int kGzipWindowBits = 31;  // 15 bits of window, plus 16 for the gzip wrapper
constexpr int kMemoryLevel = 8;

void ReportZlibFailure(int code, const z_stream& stream) {
  platform::WriteDebugOutput("Exception during zlib compression: (" + std::to_string(code) + ") " +
                             (stream.msg ? stream.msg : ""));
}

}  // namespace

std::optional<std::string> GzipCompress(std::string_view text) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    platform::WriteDebugOutput("deflateInit2 failed while compressing.");
    return std::nullopt;
  }
  // Created only after deflateInit2 succeeded, since deflateEnd applies to an initialized stream.
  platform::UniqueHandle<z_stream, deflateEnd> owner(&stream);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  std::string out;
  auto chunk = std::make_unique<char[]>(kChunkBytes);
  int result = Z_OK;
  // With Z_FINISH, deflate returns Z_OK when the chunk filled before the end and Z_STREAM_END once
  // the gzip trailer is written. Each pass refills the same 32768-byte chunk and keeps only the
  // bytes it produced. An empty text still yields a complete member with header and trailer.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.get());
    stream.avail_out = static_cast<uInt>(kChunkBytes);
    result = deflate(&stream, Z_FINISH);
    if (result != Z_OK && result != Z_STREAM_END) {
      ReportZlibFailure(result, stream);
      return std::nullopt;
    }
    out.append(chunk.get(), kChunkBytes - stream.avail_out);
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 5 bytes give (5 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Packs three bytes into 24 bits with the first byte highest, then reads four 6-bit indexes
    // from the top down.
    const uint32_t triple = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                            static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[triple >> 18]);
    out.push_back(kAlphabet[(triple >> 12) & 0x3F]);
    out.push_back(kAlphabet[(triple >> 6) & 0x3F]);
    out.push_back(kAlphabet[triple & 0x3F]);
  }
  const size_t rest = bytes.size() - i;
  // One leftover byte gives two characters and "=="; two give three characters and "=". The unset
  // low bits of triple are zero.
  if (rest > 0) {
    uint32_t triple = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2)
      triple |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out.push_back(kAlphabet[triple >> 18]);
    out.push_back(kAlphabet[(triple >> 12) & 0x3F]);
    out.push_back(rest == 2 ? kAlphabet[(triple >> 6) & 0x3F] : '=');
    out.push_back('=');
  }
  return out;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3 / 2);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~';
    // Base64 text keeps its letters and digits here, while "+", "/" and "=" become "%2B", "%2F"
    // and "%3D".
    if (unreserved) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

std::optional<std::string> EncodeUploadBody(std::string_view text) {
  std::optional<std::string> compressed = GzipCompress(text);
  if (!compressed)
    return std::nullopt;
  return "data_list=" + PercentEncode(Base64Encode(*compressed)) + "&gzip=1";
}

}  // namespace analytics_core
