#include "XmlAttributeList.h"

namespace cncfs {

namespace {

// The least an attribute takes in a stream: two strings of a capacity and a length each.
constexpr uint32_t kMinimumAttributeBytes = 16;

}  // namespace

int32_t XmlAttributeList::Load(InputStream& in) {
  return LoadElements(in, kMinimumAttributeBytes) ? kOk : kOutOfMemory;
}

bool XmlAttributeList::Contains(const SharedString& name) const {
  for (uint32_t i = 0; i < Count(); ++i) {
    if (At(i).name.Compare(name, 0) == 0) return true;
  }
  return false;
}

const XmlAttribute& XmlAttributeList::Find(const char* name) const {
  for (uint32_t i = 0; i < Count(); ++i) {
    if (At(i).name.Compare(name, 0) == 0) return At(i);
  }
  return fallback_;
}

const XmlAttribute& XmlAttributeList::Find(const SharedString& name) const {
  return Find(name.CStr());
}

}  // namespace cncfs
