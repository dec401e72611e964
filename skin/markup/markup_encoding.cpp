#include "skin/markup/markup_encoding.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SkinUI {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

MarkupText Allocate(std::size_t capacity) {
  MarkupText text;
  // Every character is written before it is read, so the buffer needs no zeroing (what
  // std::make_unique_for_overwrite does, which older C++ runtimes lack).
  text.chars.reset(new wchar_t[capacity + 1]);
  return text;
}

void Finish(MarkupText& text, const wchar_t* end) {
  text.length = static_cast<std::size_t>(end - text.chars.get());
  text.chars[text.length] = L'\0';
}

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that cannot start one.
int SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

// Decodes the multi-byte sequence at `in` (at most `left` bytes); returns the bytes used.
std::size_t DecodeSequence(const unsigned char* in, std::size_t left, wchar_t*& out) {
  int length = SequenceLength(in[0]);
  char32_t cp = length == 2 ? (in[0] & 0x1F) : length == 3 ? (in[0] & 0x0F) : (in[0] & 0x07);
  int taken = 1;
  bool valid = length > 0;
  for (; valid && taken < length; ++taken) {
    if (static_cast<std::size_t>(taken) >= left || (in[taken] & 0xC0) != 0x80) {
      valid = false;
      break;
    }
    cp = (cp << 6) | (in[taken] & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if (valid && ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) ||
                (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) {
    valid = false;
  }
  *out++ = valid ? static_cast<wchar_t>(cp) : kReplacement;
  return valid ? static_cast<std::size_t>(length) : static_cast<std::size_t>(taken);
}

}  // namespace

MarkupText MarkupTextFromWide(std::wstring_view text) {
  MarkupText result = Allocate(text.size());
  std::wmemcpy(result.chars.get(), text.data(), text.size());
  Finish(result, result.chars.get() + text.size());
  return result;
}

MarkupText MarkupTextFromUtf8(std::string_view bytes) {
  // A UTF-8 text never has more characters than bytes.
  MarkupText result = Allocate(bytes.size());
  wchar_t* out = result.chars.get();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = in + bytes.size();
  static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32");
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  while (in < end) {
    // Skins are mostly ASCII: widen whole blocks while no byte has its high bit set.
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - in >= 16) {
      __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      if (_mm_movemask_epi8(bytes16) != 0)
        break;
      __m128i low = _mm_unpacklo_epi8(bytes16, zero);
      __m128i high = _mm_unpackhi_epi8(bytes16, zero);
      auto* to = reinterpret_cast<__m128i*>(out);
      _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
      _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
      _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
      _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
      out += 16;
      in += 16;
    }
#endif
    while (end - in >= 8) {
      std::uint64_t word;
      std::memcpy(&word, in, sizeof(word));
      if (word & kHighBits)
        break;
      for (int i = 0; i < 8; ++i)
        out[i] = in[i];
      out += 8;
      in += 8;
    }
    if (in == end)
      break;
    if (*in < 0x80)
      *out++ = *in++;
    else
      in += DecodeSequence(in, static_cast<std::size_t>(end - in), out);
  }
  Finish(result, out);
  return result;
}

MarkupText MarkupTextFromUtf16(std::string_view bytes, bool bigEndian) {
  MarkupText result = Allocate(bytes.size() / 2 + 1);
  wchar_t* out = result.chars.get();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t units = bytes.size() / 2;
  auto unitAt = [&](std::size_t i) -> char32_t {
    return bigEndian ? (in[2 * i] << 8) | in[2 * i + 1] : in[2 * i] | (in[2 * i + 1] << 8);
  };
  for (std::size_t i = 0; i < units; ++i) {
    char32_t unit = unitAt(i);
    if (unit < 0xD800 || unit > 0xDFFF) {
      *out++ = static_cast<wchar_t>(unit);
      continue;
    }
    char32_t low = i + 1 < units ? unitAt(i + 1) : 0;
    if (unit <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
      *out++ = static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      ++i;
    } else {
      *out++ = kReplacement;
    }
  }
  if (bytes.size() % 2 != 0)
    *out++ = kReplacement;
  Finish(result, out);
  return result;
}

}  // namespace SkinUI
