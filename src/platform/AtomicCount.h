// Reference counts shared between threads: an atomic add that returns the new value and a plain
// atomic read, inline because every copy and release of a shared block goes through them. Both
// compilers the library is built with (g++ and clang, natively and for MinGW) provide the
// builtins.
#pragma once

#include <cstdint>

namespace cncfs::platform {

template <typename Count>
inline Count CountAdd(Count* count, Count delta) {
  static_assert(sizeof(Count) == 4, "reference counts are 32-bit words");
  return __atomic_add_fetch(count, delta, __ATOMIC_ACQ_REL);
}

template <typename Count>
inline Count CountRead(const Count* count) {
  return __atomic_load_n(count, __ATOMIC_ACQUIRE);
}

}  // namespace cncfs::platform
