// The encodings of an upload body, against known values.
#include "analytics/core/upload_encoding.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>

#include "platform/unique_handle.h"

namespace {

using analytics_core::Base64Encode;
using analytics_core::GzipCompress;
using analytics_core::PercentEncode;

// One input byte is padded with "==", two with "=", three with none; "\xfb\xff" reaches the last
// two alphabet characters '+' and '/', and three zero bytes give "AAAA".
TEST(UploadEncoding, Base64MatchesTheStandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
      {std::string("\0\0\0", 3), "AAAA"},
  };
  for (const auto& [bytes, encoded] : cases)
    EXPECT_EQ(Base64Encode(bytes), encoded) << encoded;
}

// Letters, digits and "-._~" pass through; every other byte becomes '%' and two upper-case hex
// digits, so a space is "%20" rather than '+', and bytes above 0x7F are escaped too.
TEST(UploadEncoding, PercentEncodingKeepsOnlyUnreservedBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"+/=", "%2B%2F%3D"},
      {" &%", "%20%26%25"},
      {"\xff\x01", "%FF%01"},
  };
  for (const auto& [text, encoded] : cases)
    EXPECT_EQ(PercentEncode(text), encoded) << encoded;
}

// Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer instead of a zlib wrapper;
// the owner calls inflateEnd on every return path.
std::string Gunzip(const std::string& data) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 16 + MAX_WBITS), Z_OK);
  platform::UniqueHandle<z_stream, inflateEnd> owner(&stream);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  // The whole stream must inflate in one Z_FINISH call into 1 MiB, which holds the 200000-byte
  // input; the string is then cut to total_out.
  std::string out(1 << 20, '\0');
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  // No input may remain after the end of the stream, so trailing bytes would fail here.
  EXPECT_EQ(stream.avail_in, 0u);
  out.resize(stream.total_out);
  return out;
}

TEST(UploadEncoding, GzipAtTheHighestLevelRoundTrips) {
  // Larger than one 32 KiB output chunk even when compressed, so several chunks are joined.
  std::string text;
  // A fixed-seed pseudo-random sequence whose top byte is kept, so the text is the same on every
  // run and does not shrink much.
  uint32_t state = 1;
  while (text.size() < 200000) {
    state = state * 1103515245u + 12345u;
    text.push_back(static_cast<char>(state >> 24));
  }
  for (const std::string& input : {std::string("[]"), std::string(), text}) {
    const auto compressed = GzipCompress(input);
    ASSERT_TRUE(compressed);
    // A gzip header is 10 bytes: the two magic bytes, the method at byte 2 and the extra flags at
    // byte 8.
    ASSERT_GE(compressed->size(), 10u);
    EXPECT_EQ(static_cast<unsigned char>((*compressed)[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>((*compressed)[1]), 0x8b);
    EXPECT_EQ((*compressed)[2], 8);  // deflate
    EXPECT_EQ((*compressed)[8], 2);  // the header's mark of maximum compression
    EXPECT_EQ(Gunzip(*compressed), input);
  }
}

}  // namespace
