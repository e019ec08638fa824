#include "StringPair.h"

#include "ResultCode.h"

namespace cncfs {

int32_t StringPair::Load(InputStream& in) {
  const int32_t keyResult = key.Load(in);
  // The value is read even after the key ran out of memory.
  const int32_t valueResult = value.Load(in);
  return keyResult == kOutOfMemory ? keyResult : valueResult;
}

void StringPair::Save(OutputStream& out) const {
  // Save has no result: a failed write shows in the stream's GetError.
  static_cast<void>(key.Save(out));
  static_cast<void>(value.Save(out));
}

bool StringPair::Equals(const StringPair& other) const {
  return key.Compare(other.key, 0) == 0 && value.Compare(other.value, 0) == 0;
}

}  // namespace cncfs
