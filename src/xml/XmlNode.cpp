#include "XmlNode.h"

#include "ResultCode.h"

namespace cncfs {

int32_t XmlNode::Load(InputStream& in) {
  // Kept as a flag, so running out of memory here still lets the later parts load.
  const bool nameLoaded = name.Load(in) != kOutOfMemory;
  const bool attributesLoaded = attributes.Load(in) != kOutOfMemory;
  const int32_t result = text.Load(in);
  return nameLoaded && attributesLoaded ? result : kOutOfMemory;
}

int32_t XmlNode::Save(OutputStream& out) const {
  // The result is that of the last transfer; a failed write also shows in GetError.
  static_cast<void>(name.Save(out));
  attributes.Save(out);
  return text.Save(out);
}

}  // namespace cncfs
