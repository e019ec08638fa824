// A tolerant scan of a description's text as an editor holds it while it is typed: where each
// element's tag, tag name and attributes are, which element holds which, and where each element
// ends. It never fails: a tag left open, a value without its closing quote, an end tag that
// closes nothing or the wrong element all give an outline of what is there. It walks the text
// once, with a stack of its own, so any depth of nesting is scanned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lsp/DescriptionAnalysis.h"

namespace cncfs::tool::lsp {

class DescriptionOutline {
 public:
  static constexpr uint32_t kNone = static_cast<uint32_t>(-1);

  struct Attribute {
    uint32_t nameBegin = 0;
    uint32_t nameEnd = 0;
    // The value between its quotes; begin == end == nameEnd when there is no value yet.
    uint32_t valueBegin = 0;
    uint32_t valueEnd = 0;
    bool hasValue = false;  // an equals sign and an opening quote follow the name
    bool closed = false;    // the value's closing quote is there

    ByteRange Name() const { return {nameBegin, nameEnd}; }
    ByteRange Value() const { return {valueBegin, valueEnd}; }
    // From the name to the closing quote, or to the value's end.
    ByteRange Whole() const {
      return {nameBegin, hasValue ? valueEnd + (closed ? 1u : 0u) : nameEnd};
    }
  };

  struct Element {
    uint32_t tagBegin = 0;    // the '<'
    uint32_t tagEnd = 0;      // after its '>', or where the tag stops when it is left open
    uint32_t nameEnd = 0;     // the name runs from tagBegin + 1
    uint32_t end = 0;         // after its end tag (or the tag, when it closes itself); the end of
                              // what it holds when it is never closed
    uint32_t contentEnd = 0;  // where what it holds ends: its end tag's '<'
    uint32_t parent = kNone;
    uint32_t section = 0;  // the section (depth 0 element) it is in; itself for a section
    uint32_t firstAttribute = 0;
    uint32_t attributeCount = 0;
    uint32_t depth = 0;        // 0 for a section
    bool selfClosed = false;   // "<x/>"
    bool tagClosed = false;    // its '>' is there
    bool endTagFound = false;  // an end tag of its name closes it

    ByteRange Tag() const { return {tagBegin, tagEnd}; }
    ByteRange Name() const { return {tagBegin + 1u, nameEnd}; }
    // '<' and the name: what a diagnostic on the element marks.
    ByteRange Marker() const { return {tagBegin, nameEnd}; }
    ByteRange Range() const { return {tagBegin, end}; }
  };

  explicit DescriptionOutline(std::string_view text);

  std::string_view Text() const { return text_; }
  const std::vector<Element>& Elements() const { return elements_; }
  const std::vector<Attribute>& Attributes() const { return attributes_; }

  std::string_view Name(const Element& element) const {
    return text_.substr(element.tagBegin + 1, element.nameEnd - element.tagBegin - 1);
  }
  std::string_view Slice(ByteRange range) const {
    return text_.substr(range.begin, range.end - range.begin);
  }
  const Attribute* AttributeOf(const Element& element, std::size_t i) const {
    return &attributes_[element.firstAttribute + i];
  }
  // The first attribute of that name; null when the element has none.
  const Attribute* Find(const Element& element, std::string_view name) const;
  // The value of the first attribute of that name, as written (no entities resolved); empty
  // when there is none.
  std::string_view Value(const Element& element, std::string_view name) const;

  // The element whose tag holds offset (from after its '<' to its '>', or to where an open tag
  // stops); kNone when offset is in no tag.
  uint32_t TagAt(std::size_t offset) const;
  // The element whose content holds offset (after its tag, before its end tag); kNone at the
  // top level of the text.
  uint32_t HolderOf(std::size_t offset) const;
  // The element whose tag begins at offset; kNone when none does.
  uint32_t StartingAt(std::size_t offset) const;
  // Whether offset is inside a comment, the declaration or another markup that is no tag.
  bool InMarkup(std::size_t offset) const;

  // The section (depth 0 element) that holds the element.
  uint32_t SectionOf(uint32_t element) const;

 private:
  std::string_view text_;
  std::vector<Element> elements_;
  std::vector<Attribute> attributes_;
  std::vector<ByteRange> markup_;  // comments, declarations, other "<!" and "<?" markup
};

}  // namespace cncfs::tool::lsp
