// XmlAttribute: one attribute of a document node, a name and a value.
#pragma once

#include <utility>

#include "SharedString.h"
#include "Stream.h"

namespace cncfs {

class XmlAttribute {
 public:
  XmlAttribute() = default;
  XmlAttribute(const SharedString& name, const SharedString& value) : name(name), value(value) {}
  XmlAttribute(SharedString&& name, SharedString&& value)
      : name(std::move(name)), value(std::move(value)) {}
  XmlAttribute(const XmlAttribute&) = default;
  XmlAttribute(XmlAttribute&&) noexcept = default;
  XmlAttribute& operator=(const XmlAttribute&) = default;
  XmlAttribute& operator=(XmlAttribute&&) noexcept = default;

  // Stream form: the name's, then the value's. Load returns kOutOfMemory when memory ran out for
  // either string, otherwise the value's result.
  [[nodiscard]] virtual int32_t Load(InputStream& in);
  [[nodiscard]] virtual int32_t Save(OutputStream& out) const;
  virtual ~XmlAttribute() = default;

  SharedString name;
  SharedString value;
};

}  // namespace cncfs
