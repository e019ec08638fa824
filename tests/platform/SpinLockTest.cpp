// The spin lock keeps two threads from interleaving inside it.
#include "SpinLock.h"

#include <gtest/gtest.h>

#include <thread>

namespace cncfs::platform {
namespace {

TEST(SpinLock, AtomicAddReturnsTheNewValue) {
  AtomicWord word = 5;
  EXPECT_EQ(AtomicAdd(&word, 3), 8);
  EXPECT_EQ(AtomicAdd(&word, -8), 0);
  EXPECT_EQ(word, 0);
}

TEST(SpinLock, SerialisesReadModifyWrite) {
  SpinLock lock;
  long counter = 0;  // changed with plain arithmetic, as block counts are
  constexpr int kRounds = 200000;
  auto work = [&] {
    for (int i = 0; i < kRounds; ++i) {
      SpinLockGuard guard(lock);
      counter = counter + 1;
    }
  };
  std::thread other(work);
  work();
  other.join();
  EXPECT_EQ(counter, 2L * kRounds);
}

}  // namespace
}  // namespace cncfs::platform
