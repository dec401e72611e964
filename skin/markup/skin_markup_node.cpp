/*
 * A small handle on one element of a CSkinMarkup: a document pointer plus an index into its
 * element records, with 0 as the invalid index. Navigation follows the parent, child and next
 * indexes the parser stored. Every string returned is a view up to a NUL the parser wrote into the
 * document's text, so it lives only as long as the document's current load. Attributes are located
 * lazily on first use and cached in the node.
 */
#include "skin/markup/skin_markup_node.h"

#include <algorithm>
#include <cwchar>

#include "skin/markup/skin_markup.h"

namespace SkinUI {

CSkinMarkupNode::CSkinMarkupNode(const CSkinMarkup* document, std::size_t element)
    : document_(document), element_(document ? element : 0) {}

std::wstring_view CSkinMarkupNode::GetName() const {
  // The view's length comes from scanning to the terminator the parser wrote.
  return IsValid() ? TextAt(document_->elements_[element_].start) : std::wstring_view();
}

std::wstring_view CSkinMarkupNode::GetValue() const {
  return IsValid() ? TextAt(document_->elements_[element_].data) : std::wstring_view();
}

CSkinMarkupNode CSkinMarkupNode::GetSibling() const {
  return IsValid() ? CSkinMarkupNode(document_, document_->elements_[element_].next)
                   : CSkinMarkupNode();
}

CSkinMarkupNode CSkinMarkupNode::GetChild() const {
  return IsValid() ? CSkinMarkupNode(document_, document_->elements_[element_].child)
                   : CSkinMarkupNode();
}

CSkinMarkupNode CSkinMarkupNode::GetChild(std::wstring_view name) const {
  for (CSkinMarkupNode child = GetChild(); child.IsValid(); child = child.GetSibling()) {
    // Names compare exactly, case included, and the first match wins.
    if (child.GetName() == name)
      return child;
  }
  return CSkinMarkupNode();
}

CSkinMarkupNode CSkinMarkupNode::GetParent() const {
  return IsValid() ? CSkinMarkupNode(document_, document_->elements_[element_].parent)
                   : CSkinMarkupNode();
}

bool CSkinMarkupNode::HasChildren() const {
  // A child index of 0 means the element has no children.
  return IsValid() && document_->elements_[element_].child != 0;
}

bool CSkinMarkupNode::HasAttributes() const {
  return GetAttributeCount() > 0;
}

std::size_t CSkinMarkupNode::GetAttributeCount() const {
  CollectAttributes();
  return attributeCount_;
}

std::wstring_view CSkinMarkupNode::GetAttributeName(std::size_t index) const {
  CollectAttributes();
  // An index past the collected count gives an empty view rather than failing.
  return index < attributeCount_ ? TextAt(attributes_[index].name) : std::wstring_view();
}

std::wstring_view CSkinMarkupNode::GetAttributeValue(std::size_t index) const {
  CollectAttributes();
  return index < attributeCount_ ? TextAt(attributes_[index].value) : std::wstring_view();
}

bool CSkinMarkupNode::HasAttribute(std::wstring_view name) const {
  return FindAttribute(name) != nullptr;
}

std::wstring_view CSkinMarkupNode::GetAttributeValue(std::wstring_view name) const {
  const Attribute* attribute = FindAttribute(name);
  return attribute ? TextAt(attribute->value) : std::wstring_view();
}

bool CSkinMarkupNode::GetAttributeValue(std::wstring_view name, wchar_t* buffer,
                                        std::size_t size) const {
  const Attribute* attribute = FindAttribute(name);
  if (!attribute)
    return false;
  // With no buffer or a size of 0 the call only reports that the attribute exists; otherwise the
  // value is cut to size - 1 characters and terminated, so "hello" with size 4 gives "hel".
  if (buffer && size > 0) {
    std::wstring_view value = TextAt(attribute->value);
    std::size_t length = std::min(value.size(), size - 1);
    std::wmemcpy(buffer, value.data(), length);
    buffer[length] = L'\0';
  }
  return true;
}

// The parser packed the attributes as name\0value\0 pairs; this only finds where each
// string starts.
void CSkinMarkupNode::CollectAttributes() const {
  if (attributesCollected_)
    return;
  // Set before the validity check, so an invalid node is also scanned only once.
  attributesCollected_ = true;
  if (!IsValid())
    return;
  const MarkupElement& element = document_->elements_[element_];
  std::size_t at = element.attributesBegin;
  // Attributes past kMaxAttributes are invisible to every lookup.
  while (at < element.attributesEnd && attributeCount_ < kMaxAttributes) {
    Attribute& attribute = attributes_[attributeCount_++];
    attribute.name = at;
    // For a pair at offset 10 with name "id" and value "5", the value starts at 13 and the next
    // pair at 15, one past each terminator.
    attribute.value = at + TextAt(at).size() + 1;
    at = attribute.value + TextAt(attribute.value).size() + 1;
  }
}

const CSkinMarkupNode::Attribute* CSkinMarkupNode::FindAttribute(std::wstring_view name) const {
  CollectAttributes();
  for (std::size_t i = 0; i < attributeCount_; ++i) {
    // The match is exact and case-sensitive; among duplicate names the first one wins.
    if (TextAt(attributes_[i].name) == name)
      return &attributes_[i];
  }
  return nullptr;
}

std::wstring_view CSkinMarkupNode::TextAt(std::size_t offset) const {
  return std::wstring_view(document_->TextAt(offset));
}

}  // namespace SkinUI
