// A skin document: a small XML subset parsed in place.
//
// The document owns one wide text buffer. Parsing writes terminators into it and records
// elements as offsets into it, so every name, value and text handed out (through
// CSkinMarkupNode) points into this buffer: it stays valid while the document lives and
// until the next Load call, which replaces the buffer. The document is neither copied nor
// moved, because its nodes refer to it by address.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "skin/markup/markup_element.h"
#include "skin/markup/markup_encoding.h"

namespace SkinUI {

class CSkinMarkupNode;

enum class MarkupEncoding { Utf8 = 0, Utf16 = 1, Ansi = 2 };

class CSkinMarkup {
 public:
  // Elements may nest this deep. The builder walks the tree recursively, so a deeper
  // document (only ever hostile input) is refused here.
  static constexpr int kMaxDepth = 256;

  explicit CSkinMarkup(bool preserveWhitespace = true);
  CSkinMarkup(const CSkinMarkup&) = delete;
  CSkinMarkup& operator=(const CSkinMarkup&) = delete;

  // Each load replaces the document. On failure it keeps the error message and location
  // and leaves the document empty. A text ends at its first NUL character.
  bool LoadFromString(std::wstring_view text);
  // UTF-8 may start with a byte-order mark and reads invalid sequences as U+FFFD; UTF-16
  // must start with its byte-order mark (either order); ANSI is the locale's codeset.
  bool LoadFromMemory(const void* bytes, std::size_t length, MarkupEncoding encoding);
  // Reads the named skin file from the resource folder or archive (ReadResourceFile).
  bool LoadFromFile(std::wstring_view name, MarkupEncoding encoding = MarkupEncoding::Utf8);

  bool IsValid() const { return elements_.size() > 1; }
  // When off, the whitespace after a space in an element's text is dropped (next load).
  void SetPreserveWhitespace(bool preserve) { preserveWhitespace_ = preserve; }

  // The first top-level element; an invalid node when the document holds none.
  CSkinMarkupNode GetRoot() const;
  const std::wstring& GetLastErrorMessage() const { return errorMessage_; }
  // Up to 49 characters of the text where parsing stopped.
  const std::wstring& GetLastErrorLocation() const { return errorLocation_; }

 private:
  friend class CSkinMarkupNode;

  static constexpr std::size_t kMaxErrorMessage = 99;
  static constexpr std::size_t kMaxErrorLocation = 49;

  void Reset();
  bool Load(MarkupText text);
  bool Failed(std::wstring_view message, std::wstring_view location = {});
  const wchar_t* TextAt(std::size_t offset) const { return text_.chars.get() + offset; }

  MarkupText text_;
  std::vector<MarkupElement> elements_;
  bool preserveWhitespace_;
  std::wstring errorMessage_;
  std::wstring errorLocation_;
};

}  // namespace SkinUI
