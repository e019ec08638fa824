// Allocation, sharing and release of string blocks: atomic counts for blocks of the heap, plain
// ones for blocks of a load's arena, which one thread at a time uses.
#include "StringBuffer.h"

#include <cstring>

#include "AtomicCount.h"
#include "LoadArena.h"
#include "Memory.h"
#include "ResultCode.h"

namespace cncfs {

// Capacity and room are 0 and the zeroed inline area reads as the empty text. The count starts at
// 1 so that balanced sharing and releasing does not bring it to 0.
StringBuffer EmptyStringBuffer = {1, 0, EmptyStringBuffer.inlineArea, 0, false, {}};

namespace {

constexpr std::size_t kHeaderBytes = offsetof(StringBuffer, inlineArea);

void Free(StringBuffer* block) {
  if (block->inArena) return;  // its arena frees it with the others
  // The separate area goes first, since its address is stored in the header freed next.
  if (block->text != block->inlineArea) MemoryFree(block->text);
  MemoryFree(block);
}

}  // namespace

int32_t Allocate(StringBuffer** holder, uint32_t n) {
  if (n == 0) {
    platform::CountAdd(&EmptyStringBuffer.refs, 1);
    *holder = &EmptyStringBuffer;
    return kOk;
  }
  *holder = nullptr;
  auto* block = static_cast<StringBuffer*>(MemoryAllocate(sizeof(StringBuffer)));
  if (block == nullptr) return kOutOfMemory;
  block->refs = 1;
  block->inArena = false;
  if (n <= kInlineCapacity) {
    block->capacity = kInlineCapacity;
    block->text = block->inlineArea;
  } else {
    block->capacity = n;
    block->text = static_cast<char*>(MemoryAllocate(n));
    if (block->text == nullptr) {
      MemoryFree(block);
      return kOutOfMemory;
    }
  }
  block->room = block->capacity;
  *holder = block;
  return kOk;
}

int32_t AllocateCompact(StringBuffer** holder, uint32_t n, uint32_t capacityOf, LoadArena* arena) {
  *holder = nullptr;
  if (n == 0) n = 1;
  auto* block = static_cast<StringBuffer*>(arena != nullptr ? arena->Allocate(kHeaderBytes + n)
                                                            : MemoryAllocate(kHeaderBytes + n));
  if (block == nullptr) return kOutOfMemory;
  block->refs = 1;
  block->inArena = arena != nullptr;
  block->capacity = capacityOf <= kInlineCapacity ? kInlineCapacity : capacityOf;
  block->text = block->inlineArea;
  block->room = n < block->capacity ? n : block->capacity;
  *holder = block;
  return kOk;
}

int32_t ReleaseHeld(StringBuffer** holder) {
  StringBuffer* block = *holder;
  *holder = nullptr;
  // A block held once has no other holder that could change its count meanwhile.
  if (block != &EmptyStringBuffer && platform::CountRead(&block->refs) == 1) {
    Free(block);
    return kOk;
  }
  if (block->inArena) {
    --block->refs;  // its arena frees it; one thread at a time uses it (StringBuffer.h)
    return kOk;
  }
  if (platform::CountAdd(&block->refs, -1) == 0 && block != &EmptyStringBuffer) Free(block);
  return kOk;
}

int32_t ShareInto(StringBuffer* source, StringBuffer** holder) {
  if (source == *holder) return kOk;
  if (source != nullptr) {
    if (source->inArena) {
      ++source->refs;  // one thread at a time uses a block of an arena (StringBuffer.h)
    } else {
      platform::CountAdd(&source->refs, 1);
    }
  }
  Release(holder);
  *holder = source;
  return kOk;
}

bool IsPrivate(const StringBuffer* block) {
  return block != nullptr && block != &EmptyStringBuffer && platform::CountRead(&block->refs) == 1;
}

int32_t MakeUnique(StringBuffer** holder) {
  StringBuffer* old = *holder;
  if (old == nullptr) return Allocate(holder, 0);
  const bool alone = IsPrivate(old);
  // Being private is not enough for a compact block, whose memory ends before the capacity it
  // reports; it is copied like a shared one.
  if (alone && old->room == old->capacity) return kOk;
  StringBuffer* copy = nullptr;
  // Asking for 0 bytes would return the shared empty block again, so 1 is asked for, which
  // Allocate turns into a full block of 256.
  if (Allocate(&copy, old->capacity == 0 ? 1 : old->capacity) != kOk) {
    Release(holder);
    return kOutOfMemory;
  }
  if (old == &EmptyStringBuffer) {
    copy->text[0] = '\0';
  } else {
    // A compact source has only room bytes; copying capacity bytes would read past its allocation.
    std::memcpy(copy->text, old->text, old->room);
  }
  Release(holder);
  *holder = copy;
  return kOk;
}

}  // namespace cncfs
