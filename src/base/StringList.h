// StringList: a list of strings, as Split returns it. StringStack: a stack of strings.
#pragma once

#include "ObjectArray.h"
#include "SharedString.h"

namespace cncfs {

class StringList final : public ObjectList<SharedString> {
 public:
  using ObjectList<SharedString>::ObjectList;
};

class StringStack final : public ObjectStack<SharedString> {
 public:
  using ObjectStack<SharedString>::ObjectStack;
};

}  // namespace cncfs
