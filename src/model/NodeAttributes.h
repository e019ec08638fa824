// Reading the attributes of a node in either list the builders are handed: a document node's
// (XmlAttributeList) or the parser's (StringPairList).
#pragma once

#include <cstdint>
#include <cstring>

#include "BuildObserver.h"
#include "SharedString.h"
#include "StringPair.h"
#include "XmlAttribute.h"

namespace cncfs {

inline const SharedString& NameOf(const XmlAttribute& attribute) {
  return attribute.name;
}
inline const SharedString& NameOf(const StringPair& attribute) {
  return attribute.key;
}

// Where the first attribute of this name stands among the node's attributes; -1 for none.
template <typename List>
[[nodiscard]] int32_t IndexOf(const List& attributes, const char* name) {
  for (uint32_t i = 0; i < attributes.Count(); ++i) {
    if (std::strcmp(NameOf(attributes.At(i)).CStr(), name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// The value of the first attribute of this name; the empty text when the node has none.
template <typename List>
const SharedString& FirstValue(const List& attributes, const char* name) {
  static const SharedString empty;
  const int32_t index = IndexOf(attributes, name);
  return index >= 0 ? attributes.At(static_cast<uint32_t>(index)).value : empty;
}

// Tells observer of each attribute whose name is none of the count names known, and of each
// that repeats the name of an earlier one.
template <typename List>
void ReportAttributeNames(const List& attributes, const char* const* known, std::size_t count,
                          BuildObserver& observer) {
  for (uint32_t i = 0; i < attributes.Count(); ++i) {
    const char* name = NameOf(attributes.At(i)).CStr();
    bool repeated = false;
    for (uint32_t j = 0; j < i && !repeated; ++j) {
      repeated = std::strcmp(NameOf(attributes.At(j)).CStr(), name) == 0;
    }
    bool isKnown = false;
    for (std::size_t k = 0; k < count && !isKnown; ++k) isKnown = std::strcmp(known[k], name) == 0;
    const auto index = static_cast<int32_t>(i);
    if (repeated) {
      observer.Report(BuildObserver::Problem::kRepeatedAttribute, index, name, std::strlen(name));
    } else if (!isKnown) {
      observer.Report(BuildObserver::Problem::kUnknownAttribute, index, name, std::strlen(name));
    }
  }
}

}  // namespace cncfs
