// Allocation, sharing, copying and growth of array blocks, with atomic counts.
#include "SharedBuffer.h"

#include <cstring>

#include "AtomicCount.h"
#include "Memory.h"
#include "ResultCode.h"

namespace cncfs {

SharedBuffer EmptySharedBuffer = {1, 0, nullptr, 0, 0};

namespace {

SharedBuffer* NewBlock(uint32_t capacity, uint32_t room) {
  auto* block = static_cast<SharedBuffer*>(MemoryAllocate(sizeof(SharedBuffer)));
  if (block == nullptr) return nullptr;
  *block = SharedBuffer{1, capacity, MemoryAllocate(room), 0, room};
  if (block->data == nullptr) {
    MemoryFree(block);
    return nullptr;
  }
  std::memset(block->data, 0, room);
  return block;
}

// An exact block and its data area are one allocation: the area follows the header.
SharedBuffer* NewExactBlock(uint32_t capacity, uint32_t room) {
  auto* block = static_cast<SharedBuffer*>(MemoryAllocate(sizeof(SharedBuffer) + room));
  if (block == nullptr) return nullptr;
  *block = SharedBuffer{1, capacity, block + 1, 0, room};
  std::memset(block->data, 0, room);
  return block;
}

void Free(SharedBuffer* block) {
  if (block->data != static_cast<void*>(block + 1)) MemoryFree(block->data);
  MemoryFree(block);
}

bool HeldOnce(const SharedBuffer* block) {
  return block != &EmptySharedBuffer && platform::CountRead(&block->refs) == 1;
}

}  // namespace

int32_t Allocate(SharedBuffer** holder, uint32_t n) {
  if (n == 0) {
    platform::CountAdd(&EmptySharedBuffer.refs, 1u);
    *holder = &EmptySharedBuffer;
    return kOk;
  }
  *holder = NewBlock(n, n);
  return *holder != nullptr ? kOk : kOutOfMemory;
}

int32_t AllocateExact(SharedBuffer** holder, uint32_t capacity, uint32_t room) {
  *holder = NewExactBlock(capacity, room < capacity ? room : capacity);
  return *holder != nullptr ? kOk : kOutOfMemory;
}

int32_t Release(SharedBuffer** holder) {
  if (holder == nullptr) return kOk;
  SharedBuffer* block = *holder;
  *holder = nullptr;
  if (block == nullptr) return kOk;
  // The empty block keeps its permanent reference whatever its holders do.
  if (block == &EmptySharedBuffer) {
    if (platform::CountAdd(&block->refs, ~0u) == 0) platform::CountAdd(&block->refs, 1u);
    return kOk;
  }
  // A block held once has no other holder that could change its count meanwhile.
  if (HeldOnce(block) || platform::CountAdd(&block->refs, ~0u) == 0) Free(block);
  return kOk;
}

int32_t ShareInto(SharedBuffer* source, SharedBuffer** holder) {
  // Sharing the block already held must not release it first: it may be its last reference.
  if (source == *holder) return kOk;
  if (source != nullptr) platform::CountAdd(&source->refs, 1u);
  Release(holder);
  *holder = source;
  return kOk;
}

int32_t PrepareCopy(SharedBuffer* source, SharedBuffer** target) {
  if (source == nullptr || HeldOnce(source)) return kNothingToCopy;
  Release(target);
  if (Allocate(target, source->capacity) != kOk) return kNothingToCopy;
  if (*target != &EmptySharedBuffer) (*target)->count = source->count;
  return kOk;
}

int32_t Resize(SharedBuffer** holder, uint32_t n) {
  SharedBuffer* fresh = nullptr;
  if (Allocate(&fresh, n) != kOk) return kOutOfMemory;
  SharedBuffer* old = *holder;
  if (old != nullptr) {
    if (fresh != &EmptySharedBuffer) {
      fresh->count = old->count;
      // The arrays only grow; a smaller block takes what fits.
      const uint32_t bytes = old->room < n ? old->room : n;
      if (bytes != 0) std::memcpy(fresh->data, old->data, bytes);
    }
    Release(holder);
  }
  *holder = fresh;
  return kOk;
}

}  // namespace cncfs
