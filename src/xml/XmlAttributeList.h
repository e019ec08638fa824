// XmlAttributeList: the attributes of a document node in document order, looked up by name.
// A lookup that finds nothing yields the list's fallback, an attribute with empty name and value
// that is no element: it is not counted, saved, loaded or copied.
#pragma once

#include <utility>

#include "ObjectArray.h"
#include "SharedString.h"
#include "XmlAttribute.h"

namespace cncfs {

class XmlAttributeList : public ObjectList<XmlAttribute> {
 public:
  XmlAttributeList() = default;
  // Shares the other list's elements; the fallback is a fresh one.
  XmlAttributeList(const XmlAttributeList& other) : ObjectList<XmlAttribute>(other) {}
  XmlAttributeList(XmlAttributeList&& other) noexcept
      : ObjectList<XmlAttribute>(std::move(other)) {}
  XmlAttributeList& operator=(const XmlAttributeList& other) {
    ObjectList<XmlAttribute>::operator=(other);
    return *this;
  }
  XmlAttributeList& operator=(XmlAttributeList&& other) noexcept {
    if (this != &other) {
      RemoveAll();
      ObjectList<XmlAttribute>::operator=(other);
      other.RemoveAll();
    }
    return *this;
  }

  // Reads no more attributes than the stream's remaining bytes can hold; kOutOfMemory when memory
  // ran out.
  [[nodiscard]] int32_t Load(InputStream& in) override;

  // Whole names, compared case-sensitively.
  [[nodiscard]] virtual bool Contains(const SharedString& name) const;
  // The first attribute with this name, or the fallback.
  virtual const XmlAttribute& Find(const char* name) const;
  virtual const XmlAttribute& Find(const SharedString& name) const;

 private:
  // Its strings hold no block, which reads as the empty text: a list costs no reference to the
  // shared empty block for an attribute nobody writes.
  XmlAttribute fallback_{SharedString::Adopt(nullptr), SharedString::Adopt(nullptr)};
};

}  // namespace cncfs
