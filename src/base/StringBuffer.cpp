// Allocation, sharing and release of string blocks, all under the StringBufferLock.
#include "StringBuffer.h"

#include <cstring>

#include "Memory.h"
#include "ResultCode.h"

namespace cncfs {

StringBuffer EmptyStringBuffer = {1, 0, {}, EmptyStringBuffer.inlineArea};
platform::SpinLock StringBufferLock;

namespace {

// The operations below without the lock, so that they can call each other.
int32_t AllocateLocked(StringBuffer** holder, uint32_t n) {
  if (n == 0) {
    ++EmptyStringBuffer.refs;
    *holder = &EmptyStringBuffer;
    return kOk;
  }
  *holder = nullptr;
  auto* block = static_cast<StringBuffer*>(MemoryAllocate(sizeof(StringBuffer)));
  if (block == nullptr) return kOutOfMemory;
  block->refs = 1;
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
  *holder = block;
  return kOk;
}

void ReleaseLocked(StringBuffer** holder) {
  StringBuffer* block = *holder;
  *holder = nullptr;
  if (block == nullptr || --block->refs > 0) return;
  if (block->text != block->inlineArea) MemoryFree(block->text);
  MemoryFree(block);
}

}  // namespace

int32_t Allocate(StringBuffer** holder, uint32_t n) {
  platform::SpinLockGuard guard(StringBufferLock);
  return AllocateLocked(holder, n);
}

int32_t Release(StringBuffer** holder) {
  platform::SpinLockGuard guard(StringBufferLock);
  ReleaseLocked(holder);
  return kOk;
}

int32_t ShareInto(StringBuffer* source, StringBuffer** holder) {
  platform::SpinLockGuard guard(StringBufferLock);
  if (source == *holder) return kOk;
  ReleaseLocked(holder);
  if (source != nullptr) ++source->refs;
  *holder = source;
  return kOk;
}

int32_t MakeUnique(StringBuffer** holder) {
  platform::SpinLockGuard guard(StringBufferLock);
  StringBuffer* old = *holder;
  if (old == nullptr) return AllocateLocked(holder, 0);
  if (old->refs == 1) return kOk;
  StringBuffer* copy = nullptr;
  if (AllocateLocked(&copy, old->capacity == 0 ? 1 : old->capacity) != kOk) {
    ReleaseLocked(holder);
    return kOutOfMemory;
  }
  if (old == &EmptyStringBuffer) {
    copy->text[0] = '\0';
  } else {
    std::memcpy(copy->text, old->text, old->capacity);
  }
  ReleaseLocked(holder);
  *holder = copy;
  return kOk;
}

}  // namespace cncfs
