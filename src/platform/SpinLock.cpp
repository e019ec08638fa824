// The spin lock over an atomic 32-bit word, yielding the processor while another thread holds it.
#include "SpinLock.h"

#ifdef _WIN32
#  include <windows.h>
#else
#  include <sched.h>
#endif

namespace cncfs::platform {

#ifdef _WIN32

AtomicWord AtomicAdd(AtomicWord* word, AtomicWord delta) {
  return InterlockedExchangeAdd(word, delta) + delta;
}

void YieldThread() {
  Sleep(0);
}

#else

AtomicWord AtomicAdd(AtomicWord* word, AtomicWord delta) {
  return __atomic_add_fetch(word, delta, __ATOMIC_SEQ_CST);
}

void YieldThread() {
  sched_yield();
}

#endif

void SpinLock::Acquire() {
  while (AtomicAdd(&word_, 1) > 1) {
    AtomicAdd(&word_, -1);
    YieldThread();
  }
}

void SpinLock::Release() {
  AtomicAdd(&word_, -1);
}

}  // namespace cncfs::platform
