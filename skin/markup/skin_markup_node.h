// A handle to one element of a CSkinMarkup document.
//
// A node refers to its document by address and to its element by index, and every view it
// returns points into the document's text (each one NUL-terminated, so data() is a C
// string). All of them are valid while the document lives and until its next load. Nodes
// are cheap to create; each collects its element's attributes on first request.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace SkinUI {

class CSkinMarkup;

class CSkinMarkupNode {
 public:
  // At most this many attributes of an element are read; later ones are ignored.
  static constexpr std::size_t kMaxAttributes = 64;

  CSkinMarkupNode() = default;
  CSkinMarkupNode(const CSkinMarkup* document, std::size_t element);

  bool IsValid() const { return document_ != nullptr && element_ != 0; }
  std::wstring_view GetName() const;
  std::wstring_view GetValue() const;  // the text content before the first child

  // Each gives an invalid node when there is no such element.
  CSkinMarkupNode GetSibling() const;
  CSkinMarkupNode GetChild() const;
  CSkinMarkupNode GetChild(std::wstring_view name) const;  // the first child of that name
  CSkinMarkupNode GetParent() const;
  bool HasChildren() const;

  bool HasAttributes() const;
  std::size_t GetAttributeCount() const;
  // Empty for an index out of range.
  std::wstring_view GetAttributeName(std::size_t index) const;
  std::wstring_view GetAttributeValue(std::size_t index) const;
  // Names match exactly, case included; the first attribute of that name counts.
  bool HasAttribute(std::wstring_view name) const;
  std::wstring_view GetAttributeValue(std::wstring_view name) const;  // empty when absent
  // Copies the value, cut to size - 1 characters and NUL-terminated; false when absent.
  bool GetAttributeValue(std::wstring_view name, wchar_t* buffer, std::size_t size) const;

 private:
  struct Attribute {
    std::size_t name;  // offsets into the document's text
    std::size_t value;
  };

  void CollectAttributes() const;
  const Attribute* FindAttribute(std::wstring_view name) const;
  std::wstring_view TextAt(std::size_t offset) const;

  const CSkinMarkup* document_ = nullptr;
  std::size_t element_ = 0;
  mutable bool attributesCollected_ = false;
  mutable std::size_t attributeCount_ = 0;
  mutable std::array<Attribute, kMaxAttributes> attributes_;
};

}  // namespace SkinUI
