#include "XmlAttribute.h"

#include "ResultCode.h"

namespace cncfs {

int32_t XmlAttribute::Load(InputStream& in) {
  const int32_t nameResult = name.Load(in);
  // Runs even when the name failed to load.
  const int32_t valueResult = value.Load(in);
  return nameResult == kOutOfMemory ? nameResult : valueResult;
}

int32_t XmlAttribute::Save(OutputStream& out) const {
  // The result is that of the last transfer; a failed write also shows in GetError.
  static_cast<void>(name.Save(out));
  return value.Save(out);
}

}  // namespace cncfs
