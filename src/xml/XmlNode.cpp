#include "XmlNode.h"

namespace cncfs {

int32_t XmlNode::Load(InputStream& in) {
  name.Load(in);
  attributes.Load(in);
  return text.Load(in);
}

int32_t XmlNode::Save(OutputStream& out) const {
  name.Save(out);
  attributes.Save(out);
  return text.Save(out);
}

}  // namespace cncfs
