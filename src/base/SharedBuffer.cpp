// Allocation, sharing, copying and growth of array blocks, all under the SharedBufferLock.
#include "SharedBuffer.h"

#include <cstring>

#include "Memory.h"
#include "ResultCode.h"

namespace cncfs {

SharedBuffer EmptySharedBuffer = {1, 0, nullptr, 0};
platform::SpinLock SharedBufferLock;

namespace {

// The operations below without the lock, so that they can call each other.
int32_t AllocateLocked(SharedBuffer** holder, uint32_t n) {
  if (n == 0) {
    ++EmptySharedBuffer.refs;
    *holder = &EmptySharedBuffer;
    return kOk;
  }
  *holder = nullptr;
  auto* block = static_cast<SharedBuffer*>(MemoryAllocate(sizeof(SharedBuffer)));
  if (block == nullptr) return kOutOfMemory;
  *block = SharedBuffer{1, n, MemoryAllocate(n), 0};
  if (block->data == nullptr) {
    MemoryFree(block);
    return kOutOfMemory;
  }
  std::memset(block->data, 0, n);
  *holder = block;
  return kOk;
}

void ReleaseLocked(SharedBuffer** holder) {
  SharedBuffer* block = *holder;
  *holder = nullptr;
  if (block == nullptr) return;
  // The empty block keeps its permanent reference whatever its holders do.
  if (block == &EmptySharedBuffer) {
    if (block->refs > 1) --block->refs;
    return;
  }
  if (block->refs > 1) {
    --block->refs;
    return;
  }
  MemoryFree(block->data);
  MemoryFree(block);
}

}  // namespace

int32_t Allocate(SharedBuffer** holder, uint32_t n) {
  platform::SpinLockGuard guard(SharedBufferLock);
  return AllocateLocked(holder, n);
}

int32_t Release(SharedBuffer** holder) {
  if (holder == nullptr) return kOk;
  platform::SpinLockGuard guard(SharedBufferLock);
  ReleaseLocked(holder);
  return kOk;
}

int32_t ShareInto(SharedBuffer* source, SharedBuffer** holder) {
  platform::SpinLockGuard guard(SharedBufferLock);
  // Sharing the block already held must not release it first: it may be its last reference.
  if (source == *holder) return kOk;
  ReleaseLocked(holder);
  if (source != nullptr) ++source->refs;
  *holder = source;
  return kOk;
}

int32_t PrepareCopy(SharedBuffer* source, SharedBuffer** target) {
  platform::SpinLockGuard guard(SharedBufferLock);
  if (source == nullptr || source->refs == 1) return kNothingToCopy;
  ReleaseLocked(target);
  if (AllocateLocked(target, source->capacity) != kOk) return kNothingToCopy;
  if (*target != &EmptySharedBuffer) (*target)->count = source->count;
  return kOk;
}

int32_t Resize(SharedBuffer** holder, uint32_t n) {
  platform::SpinLockGuard guard(SharedBufferLock);
  SharedBuffer* fresh = nullptr;
  if (AllocateLocked(&fresh, n) != kOk) return kOutOfMemory;
  SharedBuffer* old = *holder;
  if (old != nullptr) {
    if (fresh != &EmptySharedBuffer) {
      fresh->count = old->count;
      // The arrays only grow; a smaller block takes what fits.
      const uint32_t bytes = old->capacity < n ? old->capacity : n;
      if (bytes != 0) std::memcpy(fresh->data, old->data, bytes);
    }
    ReleaseLocked(holder);
  }
  *holder = fresh;
  return kOk;
}

}  // namespace cncfs
