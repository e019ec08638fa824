#include "StringPair.h"

namespace cncfs {

void StringPair::Load(InputStream& in) {
  key.Load(in);
  value.Load(in);
}

void StringPair::Save(OutputStream& out) const {
  key.Save(out);
  value.Save(out);
}

bool StringPair::Equals(const StringPair& other) const {
  return key.Compare(other.key, 0) == 0 && value.Compare(other.value, 0) == 0;
}

}  // namespace cncfs
