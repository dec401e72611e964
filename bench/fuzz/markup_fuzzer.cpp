// Feeds arbitrary bytes to the skin markup parser in each encoding and reads back the whole
// tree, every name, value and attribute, so the sanitizers see every offset it recorded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/text_encoding.h"
#include "skin/markup/markup_encoding.h"
#include "skin/markup/skin_markup.h"
#include "skin/markup/skin_markup_node.h"

namespace {

std::size_t Touch(std::wstring_view text) {
  std::size_t sum = text.size();
  for (wchar_t c : text)
    sum += static_cast<std::size_t>(c);
  // Every view is NUL-terminated in the document's buffer.
  if (text.data() && text.data()[text.size()] != L'\0')
    std::abort();
  return sum;
}

std::size_t Walk(SkinUI::CSkinMarkupNode node) {
  std::size_t sum = 0;
  for (; node.IsValid(); node = node.GetSibling()) {
    sum += Touch(node.GetName()) + Touch(node.GetValue());
    for (std::size_t i = 0; i < node.GetAttributeCount(); ++i) {
      sum += Touch(node.GetAttributeName(i)) + Touch(node.GetAttributeValue(i));
      // The first attribute of a name is the one a lookup finds.
      if (node.GetAttributeValue(node.GetAttributeName(i)).data() ==
          node.GetAttributeValue(i).data()) {
        ++sum;
      }
    }
    if (node.GetAttributeCount() > SkinUI::CSkinMarkupNode::kMaxAttributes)
      std::abort();
    if (node.HasChildren() && node.GetChild().GetParent().GetName() != node.GetName())
      std::abort();
    sum += Walk(node.GetChild());
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The fast UTF-8 decoder must read exactly as the platform's conversion does.
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  SkinUI::MarkupText text = SkinUI::MarkupTextFromUtf8(bytes);
  if (std::wstring_view(text.chars.get(), text.length) != platform::Utf8ToWide(bytes))
    std::abort();

  volatile std::size_t sink = 0;
  for (auto encoding : {SkinUI::MarkupEncoding::Utf8, SkinUI::MarkupEncoding::Utf16,
                        SkinUI::MarkupEncoding::Ansi}) {
    for (bool preserveWhitespace : {true, false}) {
      SkinUI::CSkinMarkup markup(preserveWhitespace);
      if (markup.LoadFromMemory(data, size, encoding))
        sink = sink + Walk(markup.GetRoot());
      else if (markup.GetLastErrorMessage().empty() || markup.GetLastErrorLocation().size() > 49)
        std::abort();
    }
  }
  return 0;
}
