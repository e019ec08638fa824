#include "XmlAttribute.h"

namespace cncfs {

int32_t XmlAttribute::Load(InputStream& in) {
  name.Load(in);
  return value.Load(in);
}

int32_t XmlAttribute::Save(OutputStream& out) const {
  name.Save(out);
  return value.Save(out);
}

}  // namespace cncfs
