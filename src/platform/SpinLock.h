// Atomic add on a 32-bit word, a processor yield, and the spin lock built from them that guards
// the reference counts of shared storage blocks.
#pragma once

#include <cstdint>

namespace cncfs::platform {

#ifdef _WIN32
using AtomicWord = long;  // the type the interlocked functions take; 32 bits on Windows
#else
using AtomicWord = int32_t;
#endif

// Adds delta to *word atomically and returns the new value.
AtomicWord AtomicAdd(AtomicWord* word, AtomicWord delta);

// Gives the rest of the time slice to another ready thread (a zero-length sleep).
void YieldThread();

// A process-wide lock word: 0 when free. Acquire adds 1 and, while the word shows another holder,
// takes the 1 back, yields and tries again. Constant-initialised, so usable during static
// initialisation of other objects.
class SpinLock {
 public:
  constexpr SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void Acquire();
  void Release();

 private:
  AtomicWord word_ = 0;
};

// Holds a SpinLock for the lifetime of a scope.
class SpinLockGuard {
 public:
  explicit SpinLockGuard(SpinLock& lock) : lock_(lock) { lock_.Acquire(); }
  ~SpinLockGuard() { lock_.Release(); }
  SpinLockGuard(const SpinLockGuard&) = delete;
  SpinLockGuard& operator=(const SpinLockGuard&) = delete;

 private:
  SpinLock& lock_;
};

}  // namespace cncfs::platform
