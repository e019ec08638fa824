// XmlNode: one element of a document: its tag name, its attributes and its text.
#pragma once

#include "SharedString.h"
#include "Stream.h"
#include "XmlAttributeList.h"

namespace cncfs {

class XmlNode {
 public:
  XmlNode() = default;
  XmlNode(const SharedString& name, const XmlAttributeList& attributes, const SharedString& text)
      : name(name), attributes(attributes), text(text) {}
  XmlNode(const XmlNode&) = default;
  XmlNode(XmlNode&&) noexcept = default;
  XmlNode& operator=(const XmlNode&) = default;
  XmlNode& operator=(XmlNode&&) noexcept = default;

  // Stream form: name, attributes, text. Load and Save return the text's result; Load returns
  // kOutOfMemory when memory ran out for any part.
  [[nodiscard]] virtual int32_t Load(InputStream& in);
  [[nodiscard]] virtual int32_t Save(OutputStream& out) const;
  virtual ~XmlNode() = default;

  SharedString name;
  XmlAttributeList attributes;
  SharedString text;
};

}  // namespace cncfs
