/*
 * Converts between wide strings and either UTF-8 or a code page's bytes. UTF-8 is decoded and
 * encoded by hand, with U+FFFD for every malformed sequence. Other code pages go through iconv:
 * CodesetOf turns the number into an iconv name and Convert does the work. A locale whose codeset
 * is UTF-8 or ASCII takes the hand-written path.
 */
#include "platform/text_encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that cannot start one.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80)
    return 1;
  // 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and up would start values
  // past U+10FFFF, so they count as invalid lead bytes.
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

bool IsUtf8Codeset(const char* codeset) {
  // ANSI_X3.4-1968 is the name glibc reports for ASCII in the C locale; ASCII text is valid UTF-8,
  // so it is decoded the same way.
  return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
}

// The iconv name of a code page, or "" when UTF-8 is meant.
std::string CodesetOf(unsigned codePage) {
  if (codePage == kCodePageUtf8)
    return "";
  if (codePage == kCodePageAnsi) {
    const char* codeset = nl_langinfo(CODESET);
    return IsUtf8Codeset(codeset) ? "" : codeset;
  }
  // Any other number becomes a CP name, e.g. 1252 gives "CP1252".
  return "CP" + std::to_string(codePage);
}

// Runs iconv over the whole input; an undecodable unit is skipped and `replacement` written.
template <typename Out, typename In>
bool Convert(const char* to, const char* from, std::basic_string_view<In> input,
             std::basic_string<Out>& output, Out replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1))
    return false;
  char* in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
  size_t inLeft = input.size() * sizeof(In);
  // Four output bytes per input byte plus slack; if that still fills, iconv reports E2BIG, the
  // converted part is kept and the next round converts the rest into the emptied buffer.
  std::string buffer(inLeft * 4 + 16, '\0');
  while (inLeft > 0) {
    char* out = buffer.data();
    size_t outLeft = buffer.size();
    size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    output.append(reinterpret_cast<const Out*>(buffer.data()),
                  (buffer.size() - outLeft) / sizeof(Out));
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      output.push_back(replacement);  // EILSEQ or a truncated sequence at the end
      // One input unit is skipped, a byte or a wide character; min keeps a short tail from
      // overrunning.
      size_t skip = std::min(inLeft, sizeof(In));
      in += skip;
      inLeft -= skip;
    }
  }
  iconv_close(cd);
  return true;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    int length = SequenceLength(lead);
    if (length == 1) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // The lead byte keeps its payload bits and each continuation byte adds six: E2 82 AC gives
    // 0x2, then 0x82, then 0x20AC.
    char32_t cp = length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    int taken = 1;
    bool valid = length > 0;
    for (; valid && taken < length; ++taken) {
      if (i + taken >= bytes.size()) {
        valid = false;
        break;
      }
      auto next = static_cast<unsigned char>(bytes[i + taken]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    // Reject overlong forms, surrogates and values past U+10FFFF.
    if (valid && ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) ||
                  (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) {
      valid = false;
    }
    if (valid) {
      out.push_back(static_cast<wchar_t>(cp));
      i += length;
    } else {
      out.push_back(kReplacement);
      // taken stops at the first bad byte, so that byte is read again as a new lead: E2 82 41
      // gives U+FFFD then 'A'. A complete but rejected sequence, such as the surrogate ED A0 80,
      // is skipped whole.
      i += taken > 1 ? taken : 1;
    }
  }
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto cp = static_cast<char32_t>(wc);
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      cp = kReplacement;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // e.g. U+20AC gives E2, 82, AC.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::wstring BytesToWide(std::string_view bytes, unsigned codePage) {
  std::string codeset = CodesetOf(codePage);
  if (codeset.empty())
    return Utf8ToWide(bytes);
  std::wstring out;
  // WCHAR_T is iconv's name for the wide-character encoding; a code page that iconv does not know
  // yields an empty string.
  if (!Convert<wchar_t, char>("WCHAR_T", codeset.c_str(), bytes, out, kReplacement))
    return {};
  return out;
}

std::string WideToBytes(std::wstring_view text, unsigned codePage) {
  std::string codeset = CodesetOf(codePage);
  if (codeset.empty())
    return WideToUtf8(text);
  std::string out;
  // Characters the code page lacks become '?'.
  if (!Convert<char, wchar_t>(codeset.c_str(), "WCHAR_T", text, out, '?'))
    return {};
  return out;
}

}  // namespace platform
