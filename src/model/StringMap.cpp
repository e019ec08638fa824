#include "StringMap.h"

namespace cncfs {

namespace {

// The least a pair takes in a stream: two strings of a capacity and a length each.
constexpr uint32_t kMinimumPairBytes = 16;

}  // namespace

void StringMap::Load(InputStream& in) {
  entries_.LoadElements(in, kMinimumPairBytes, true);
}

void StringMap::Save(OutputStream& out) const {
  entries_.Save(out);
}

int64_t StringMap::IndexOf(const SharedString& key) const {
  for (uint32_t i = 0; i < entries_.Count(); ++i) {
    if (entries_.At(i).key.Compare(key, 0) == 0) return i;
  }
  return -1;
}

const SharedString& StringMap::Find(const SharedString& key) const {
  const int64_t index = IndexOf(key);
  return index < 0 ? fallback_.value : entries_.At(static_cast<uint32_t>(index)).value;
}

SharedString* StringMap::Get(const SharedString& key) {
  int64_t index = IndexOf(key);
  if (index < 0) {
    index = entries_.Append(StringPair(key, SharedString()));
    if (index < 0) return nullptr;
  }
  StringPair* entry = entries_.MutableAt(static_cast<uint32_t>(index));
  return entry != nullptr ? &entry->value : nullptr;
}

bool StringMap::Equals(const StringMap& other) const {
  if (entries_.Count() != other.entries_.Count()) return false;
  for (uint32_t i = 0; i < entries_.Count(); ++i) {
    if (!entries_.At(i).Equals(other.entries_.At(i))) return false;
  }
  return true;
}

SharedString* StringMap::ValueAt(uint32_t index) {
  StringPair* entry = entries_.MutableAt(index);
  return entry != nullptr ? &entry->value : nullptr;
}

const SharedString& StringMap::ValueAt(uint32_t index) const {
  return index < entries_.Count() ? entries_.At(index).value : fallback_.value;
}

SharedString* StringMap::KeyAt(uint32_t index) {
  StringPair* entry = entries_.MutableAt(index);
  return entry != nullptr ? &entry->key : nullptr;
}

const SharedString& StringMap::KeyAt(uint32_t index) const {
  return index < entries_.Count() ? entries_.At(index).key : fallback_.key;
}

bool StringMap::Contains(const SharedString& key) const {
  return IndexOf(key) >= 0;
}

bool StringMap::Insert(const SharedString& key, const SharedString& value) {
  if (Contains(key)) return false;
  return entries_.Append(StringPair(key, value)) >= 0;
}

void StringMap::Clear() {
  entries_.Clear();
}

uint32_t StringMap::Count() const {
  return entries_.Count();
}

SharedString StringMap::TakeAt(uint32_t index) {
  StringPair taken;
  if (!entries_.RemoveAt(index, &taken)) return SharedString();
  return taken.value;
}

SharedString StringMap::Take(const SharedString& key) {
  const int64_t index = IndexOf(key);
  if (index < 0) return fallback_.value;
  return TakeAt(static_cast<uint32_t>(index));
}

}  // namespace cncfs
