// Feeds arbitrary text to the image-string parser and the colour, rectangle and integer
// readers. Sources: skin/core/draw_info.cpp, skin/core/attribute_values.cpp.
#include <cstddef>
#include <cstdint>
#include <string>

#include "skin/core/attribute_values.h"
#include "skin/core/draw_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every four bytes make one wide character, as the skin's text is after decoding.
  std::wstring text;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint32_t c = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) |
                       (static_cast<uint32_t>(data[i + 3] & 0x1F) << 24);
    text.push_back(static_cast<wchar_t>(c));
  }
  // And the bytes as plain characters, so that ASCII seeds work as they are.
  std::wstring ascii(data, data + size);
  for (const std::wstring& input : {text, ascii}) {
    SkinUI::TDrawInfo info(input);
    info.Parse();
    SkinUI::ParseColor(input);
    SkinUI::ParseRect(input);
    SkinUI::ParseSize(input);
    SkinUI::ParseInt(input);
    std::array<double, 4> fractions;
    SkinUI::ParseFractions(input, fractions);
  }
  return 0;
}
