// The record of one element of a parsed skin document.
#pragma once

#include <cstddef>

namespace SkinUI {

// Offsets into the document's text; element indexes, where 0 means "none" (record 0 is a
// placeholder, record 1 the first top-level element).
struct MarkupElement {
  std::size_t start = 0;  // the name, NUL-terminated
  // The attributes, stored as name\0value\0 pairs back to back in [begin, end).
  std::size_t attributesBegin = 0;
  std::size_t attributesEnd = 0;
  std::size_t data = 0;  // the text content, NUL-terminated
  std::size_t parent = 0;
  std::size_t child = 0;
  std::size_t next = 0;
};

}  // namespace SkinUI
