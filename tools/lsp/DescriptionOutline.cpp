/*
 * Fills flat tables of elements, attributes and non-tag markup in one pass in the constructor; the
 * lookups then only read them. Elements are appended as their '<' is met, so they are sorted by
 * tagBegin and a parent comes before its children, which the binary searches and upward walks rely
 * on. An element's attributes lie side by side from firstAttribute on. The text is kept as a view,
 * so it must outlive the outline and stay unchanged.
 */
#include "lsp/DescriptionOutline.h"

#include <algorithm>
#include <cstring>

namespace cncfs::tool::lsp {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A byte that ends a tag's or an attribute's name.
bool EndsName(char c) {
  return IsBlank(c) || c == '>' || c == '/' || c == '<' || c == '=' || c == '"' || c == '\'';
}

}  // namespace

DescriptionOutline::DescriptionOutline(std::string_view text) : text_(text) {
  const std::size_t size = text.size();
  const char* data = text.data();
  std::vector<uint32_t> open;  // the elements whose content the scan is in, innermost last
  std::size_t at = 0;
  // Gives the offset just after the closing mark, or the text's end when there is none. Callers
  // start past the opening mark so that its own bytes can't close it: in <!--> the dashes don't
  // end the comment.
  const auto skipTo = [&](std::size_t from, const char* close) {
    const std::size_t found = text.find(close, from);
    return found == std::string_view::npos ? size : found + std::strlen(close);
  };
  while (at < size) {
    const void* next = std::memchr(data + at, '<', size - at);
    if (next == nullptr) break;
    const std::size_t lt = static_cast<std::size_t>(static_cast<const char*>(next) - data);
    // Markup is tested before tags, since a '<' inside a comment or CDATA must not begin an
    // element.
    if (text.compare(lt, 4, "<!--") == 0) {
      at = skipTo(lt + 4, "-->");
      markup_.push_back({lt, at});
      continue;
    }
    if (lt + 1 < size && text[lt + 1] == '?') {
      at = skipTo(lt + 2, "?>");
      markup_.push_back({lt, at});
      continue;
    }
    if (lt + 1 < size && text[lt + 1] == '!') {
      at = text.compare(lt, 9, "<![CDATA[") == 0 ? skipTo(lt + 9, "]]>") : skipTo(lt + 2, ">");
      markup_.push_back({lt, at});
      continue;
    }
    if (lt + 1 < size && text[lt + 1] == '/') {
      // An end tag closes the innermost open element of its name, and those open inside it,
      // which were left unclosed; one that matches no open element closes nothing.
      std::size_t name = lt + 2;
      while (name < size && !EndsName(text[name])) ++name;
      const std::string_view closing = text.substr(lt + 2, name - lt - 2);
      std::size_t gt = name;
      while (gt < size && text[gt] != '>' && text[gt] != '<') ++gt;
      // Without its '>', as in </a<b>, the end tag stops at the next '<', which is then scanned as
      // a tag of its own.
      const std::size_t after = gt < size && text[gt] == '>' ? gt + 1 : gt;
      // In <a><b></a> the end tag at 6 gives b an end of 6 and a an end of 10, and only a gets
      // endTagFound.
      for (std::size_t i = open.size(); i-- > 0;) {
        if (Name(elements_[open[i]]) != closing) continue;
        for (std::size_t j = open.size(); j-- > i;) {
          Element& element = elements_[open[j]];
          element.end = static_cast<uint32_t>(j == i ? after : lt);
          element.contentEnd = static_cast<uint32_t>(lt);
          element.endTagFound = j == i;
        }
        open.resize(i);
        break;
      }
      at = after;
      continue;
    }
    std::size_t name = lt + 1;
    while (name < size && !EndsName(text[name])) ++name;
    if (name == lt + 1) {  // a '<' that begins no tag, as while one is typed
      at = lt + 1;
      continue;
    }
    Element element;
    element.tagBegin = static_cast<uint32_t>(lt);
    element.nameEnd = static_cast<uint32_t>(name);
    element.parent = open.empty() ? kNone : open.back();
    element.depth = open.empty() ? 0 : elements_[open.back()].depth + 1;
    // A top-level element takes the index it is about to get; the others copy their parent's
    // section.
    element.section =
        open.empty() ? static_cast<uint32_t>(elements_.size()) : elements_[open.back()].section;
    element.firstAttribute = static_cast<uint32_t>(attributes_.size());
    std::size_t i = name;
    bool broken = false;
    while (true) {
      while (i < size && IsBlank(text[i])) ++i;
      if (i >= size) {
        broken = true;
        break;
      }
      const char c = text[i];
      if (c == '>') {
        ++i;
        element.tagClosed = true;
        break;
      }
      if (c == '/' && i + 1 < size && text[i + 1] == '>') {
        i += 2;
        element.tagClosed = true;
        element.selfClosed = true;
        break;
      }
      if (c == '<') {  // the tag is left open: the next one begins
        broken = true;
        break;
      }
      // Only '/', '=' and quotes get here. Passing over them means the name read below has at
      // least one byte, so the loop moves forward.
      if (EndsName(c)) {  // a stray byte: passed over
        ++i;
        continue;
      }
      Attribute attribute;
      attribute.nameBegin = static_cast<uint32_t>(i);
      while (i < size && !EndsName(text[i])) ++i;
      attribute.nameEnd = static_cast<uint32_t>(i);
      attribute.valueBegin = attribute.valueEnd = attribute.nameEnd;
      std::size_t j = i;
      while (j < size && IsBlank(text[j])) ++j;
      if (j < size && text[j] == '=') {
        ++j;
        while (j < size && IsBlank(text[j])) ++j;
        if (j < size && (text[j] == '"' || text[j] == '\'')) {
          const char quote = text[j];
          attribute.hasValue = true;
          std::size_t v = j + 1;
          // A value holds no '<': one that meets it lacks its closing quote.
          while (v < size && text[v] != quote && text[v] != '<') ++v;
          attribute.valueBegin = static_cast<uint32_t>(j + 1);
          attribute.valueEnd = static_cast<uint32_t>(v);
          attribute.closed = v < size && text[v] == quote;
          // An unclosed value leaves i on the '<' or at the text's end, and the next turn marks
          // the tag broken. In <a x="1<b> the value is 1, a's tag ends at 7 and b begins there.
          i = attribute.closed ? v + 1 : v;
        } else {
          // Without a quote no value is recorded: in x=5 the 5 is read next, as an attribute name
          // of its own.
          i = j;
        }
      }
      attributes_.push_back(attribute);
      ++element.attributeCount;
    }
    element.tagEnd = static_cast<uint32_t>(i);
    const auto index = static_cast<uint32_t>(elements_.size());
    // A tag left open holds nothing: what follows belongs to its parent.
    if (element.selfClosed || broken) element.end = element.contentEnd = element.tagEnd;
    elements_.push_back(element);
    if (!element.selfClosed && !broken) open.push_back(index);
    at = i;
  }
  // What is never closed runs to the text's end.
  for (std::size_t j = open.size(); j-- > 0;) {
    Element& element = elements_[open[j]];
    element.end = element.contentEnd = static_cast<uint32_t>(size);
  }
}

// The pointer leads into the outline's own vector, so it must not be used after the outline is
// gone.
const DescriptionOutline::Attribute* DescriptionOutline::Find(const Element& element,
                                                              std::string_view name) const {
  for (uint32_t i = 0; i < element.attributeCount; ++i) {
    const Attribute& attribute = attributes_[element.firstAttribute + i];
    if (Slice(attribute.Name()) == name) return &attribute;
  }
  return nullptr;
}

// A missing attribute, one without a value and one with empty quotes all give an empty view; Find
// and hasValue tell them apart.
std::string_view DescriptionOutline::Value(const Element& element, std::string_view name) const {
  const Attribute* attribute = Find(element, name);
  return attribute != nullptr ? Slice(attribute->Value()) : std::string_view();
}

uint32_t DescriptionOutline::TagAt(std::size_t offset) const {
  // The last element whose tag begins before offset.
  const auto after = std::upper_bound(
      elements_.begin(), elements_.end(), offset,
      [](std::size_t at, const Element& element) { return at <= element.tagBegin; });
  if (after == elements_.begin()) return kNone;
  const Element& element = *(after - 1);
  // A closed tag excludes its tagEnd, an open one includes it, since typing may go on there: <a>
  // doesn't hold offset 3, but an unfinished <a at the text's end holds offset 2.
  const bool inside = element.tagClosed ? offset < element.tagEnd : offset <= element.tagEnd;
  return inside ? static_cast<uint32_t>(after - 1 - elements_.begin()) : kNone;
}

uint32_t DescriptionOutline::HolderOf(std::size_t offset) const {
  // Whatever holds offset is this last element or one of its ancestors, so following parents is
  // enough.
  const auto after = std::upper_bound(
      elements_.begin(), elements_.end(), offset,
      [](std::size_t at, const Element& element) { return at <= element.tagBegin; });
  if (after == elements_.begin()) return kNone;
  auto index = static_cast<uint32_t>(after - 1 - elements_.begin());
  // Up from the element that begins last before offset to the first that still holds it.
  while (index != kNone) {
    const Element& element = elements_[index];
    // Both ends count: in <a>x</a> offsets 3 and 4 are content. An offset within a child's tag
    // fails for the child and goes on to the parent.
    if (!element.selfClosed && element.tagClosed && offset >= element.tagEnd &&
        offset <= element.contentEnd) {
      return index;
    }
    index = element.parent;
  }
  return kNone;
}

uint32_t DescriptionOutline::StartingAt(std::size_t offset) const {
  // Tag starts are distinct and ascending, so the first one not below offset is the only
  // candidate.
  const auto found = std::lower_bound(
      elements_.begin(), elements_.end(), offset,
      [](const Element& element, std::size_t at) { return element.tagBegin < at; });
  if (found == elements_.end() || found->tagBegin != offset) return kNone;
  return static_cast<uint32_t>(found - elements_.begin());
}

bool DescriptionOutline::InMarkup(std::size_t offset) const {
  // Ranges are in text order and don't overlap, so only the last one beginning at or before offset
  // can hold it. Its first offset and its end are excluded.
  const auto after =
      std::upper_bound(markup_.begin(), markup_.end(), offset,
                       [](std::size_t at, const ByteRange& range) { return at < range.begin; });
  if (after == markup_.begin()) return false;
  const ByteRange& range = *(after - 1);
  return offset > range.begin && offset < range.end;
}

uint32_t DescriptionOutline::SectionOf(uint32_t element) const {
  while (element != kNone && elements_[element].parent != kNone)
    element = elements_[element].parent;
  return element;
}

}  // namespace cncfs::tool::lsp
