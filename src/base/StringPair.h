// StringPair: a key and a value, the entry of every string map. StringPairList: a list of them.
#pragma once

#include <utility>

#include "ObjectArray.h"
#include "SharedString.h"
#include "Stream.h"

namespace cncfs {

class StringPair final {
 public:
  StringPair() = default;
  StringPair(const SharedString& key, const SharedString& value) : key(key), value(value) {}
  StringPair(SharedString&& key, SharedString&& value)
      : key(std::move(key)), value(std::move(value)) {}

  // Stream form: the key's, then the value's. Load returns kOutOfMemory when memory ran out for
  // either string, otherwise the value's result.
  [[nodiscard]] virtual int32_t Load(InputStream& in);
  virtual void Save(OutputStream& out) const;
  // Keys equal and values equal, both case-sensitive.
  [[nodiscard]] virtual bool Equals(const StringPair& other) const;

  SharedString key;
  SharedString value;
};

class StringPairList final : public ObjectList<StringPair> {
 public:
  using ObjectList<StringPair>::ObjectList;
};

}  // namespace cncfs
