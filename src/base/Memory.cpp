// The allocation seam: malloc and free with a countdown that tests use to make allocations fail.
#include "Memory.h"

#include <atomic>
#include <cstdlib>

#include "Pages.h"

namespace cncfs {

namespace {
std::atomic<long> g_countdown{-1};  // -1: no failures injected
std::atomic<bool> g_fired{false};
std::atomic<long> g_live{0};
}  // namespace

void AdviseLargePages(void* block, std::size_t bytes) {
  platform::AdviseLargePages(block, bytes);
}

void* MemoryAllocate(std::size_t size) {
  if (g_countdown.load(std::memory_order_relaxed) >= 0) {
    // The countdown stays at 0 once it gets there, so after FailAfter(2) two calls pass and every
    // later one fails until Disable.
    if (g_countdown.load(std::memory_order_relaxed) == 0) {
      g_fired.store(true, std::memory_order_relaxed);
      return nullptr;
    }
    g_countdown.fetch_sub(1, std::memory_order_relaxed);
  }
  // malloc(0) may return null, which callers would take for exhausted memory, so at least one byte
  // is requested.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) g_live.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void MemoryFree(void* block) {
  if (block == nullptr) return;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

bool CheckedAdd(uint32_t a, uint32_t b, uint32_t* result) {
  // Subtracting from the maximum cannot wrap, whereas testing a + b afterwards would need the
  // wrapped sum.
  if (a > UINT32_MAX - b) return false;
  *result = a + b;
  return true;
}

bool CheckedMultiply(uint32_t a, uint32_t b, uint32_t* result) {
  const uint64_t product = static_cast<uint64_t>(a) * b;
  if (product > UINT32_MAX) return false;
  *result = static_cast<uint32_t>(product);
  return true;
}

namespace memory_faults {
void FailAfter(long count) {
  g_fired.store(false, std::memory_order_relaxed);
  // A negative count becomes 0, failing at once, because -1 in the countdown means that injection
  // is off.
  g_countdown.store(count < 0 ? 0 : count, std::memory_order_relaxed);
}
void Disable() {
  g_countdown.store(-1, std::memory_order_relaxed);
}
bool Fired() {
  return g_fired.load(std::memory_order_relaxed);
}
long LiveBlocks() {
  return g_live.load(std::memory_order_relaxed);
}
}  // namespace memory_faults

}  // namespace cncfs
