// The parser of the skin markup: reads a NUL-terminated wide text, writes terminators and
// decoded entities into it in place, and appends one record per element.
#pragma once

#include <cstddef>
#include <vector>

#include "skin/markup/markup_element.h"

namespace SkinUI {

class MarkupParser {
 public:
  // `text` must end with a NUL; the text ends at its first NUL. `elements` must hold the
  // placeholder record 0.
  MarkupParser(wchar_t* text, std::vector<MarkupElement>& elements, bool preserveWhitespace,
               int maxDepth);

  bool Parse();
  // After a failed Parse: what went wrong, and where (an offset into the text, whose
  // characters from there on are still as they were given).
  const wchar_t* ErrorMessage() const { return errorMessage_; }
  std::size_t ErrorOffset() const { return errorOffset_; }

 private:
  bool ParseLevel(std::size_t parent, int depth);
  bool ParseElement(std::size_t parent, std::size_t& previous, int depth);
  bool ParseAttributes(std::size_t element, wchar_t* areaBegin);
  bool ParseContent(std::size_t element, const wchar_t* name, std::size_t nameLength, int depth);
  std::size_t AddElement(std::size_t parent, std::size_t previous);
  void SkipWhitespace();
  void SkipName();
  void SkipPast(wchar_t first, wchar_t second);
  // Copies the characters up to `end` (or the end of the text) to `out`, decoding entities,
  // and returns the end of the copy; `out` never runs ahead of the reading position.
  wchar_t* Decode(wchar_t* out, wchar_t end, bool collapseSpaces);
  bool Fail(const wchar_t* message);
  std::size_t Offset(const wchar_t* at) const { return static_cast<std::size_t>(at - text_); }

  wchar_t* text_;
  wchar_t* at_;  // the reading position
  std::vector<MarkupElement>& elements_;
  bool preserveWhitespace_;
  int maxDepth_;
  const wchar_t* errorMessage_ = L"";
  std::size_t errorOffset_ = 0;
};

}  // namespace SkinUI
