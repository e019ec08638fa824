/*
 * Maps tree nodes to path texts in an open-addressed hash table keyed by node address. Keep makes
 * room through Grow, then takes the first free slot at or after the one SlotOf gives; Find walks
 * the same way and stops at a free slot. Entries leave only with the whole cache, so no probe
 * chain is ever broken.
 */
#include "LogicalPathCache.h"

#include <cstring>
#include <new>

#include "Memory.h"

namespace cncfs {

namespace {

// The low bits of a product depend only on the low bits of the address, which alignment makes
// alike, so the slot comes from the upper half.
uint32_t SlotOf(const FsTree::Node* node, uint32_t mask) {
  auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node));
  bits *= 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(bits >> 32) & mask;
}

}  // namespace

LogicalPathCache* LogicalPathCache::Create() {
  void* storage = MemoryAllocate(sizeof(LogicalPathCache));
  return storage != nullptr ? new (storage) LogicalPathCache() : nullptr;
}

void LogicalPathCache::Destroy(LogicalPathCache* cache) {
  if (cache == nullptr) return;
  cache->~LogicalPathCache();
  MemoryFree(cache);
}

LogicalPathCache::~LogicalPathCache() {
  if (slots_ == nullptr) return;
  for (uint32_t i = 0; i <= mask_; ++i) {
    // A shared text is freed once, through the slot that owns it.
    if (slots_[i].node != nullptr && slots_[i].owned) {
      MemoryFree(const_cast<char*>(slots_[i].text));
    }
  }
  MemoryFree(slots_);
}

const char* LogicalPathCache::Find(const FsTree::Node* node, uint32_t* length) const {
  if (slots_ == nullptr || node == nullptr) return nullptr;
  // Ends even for an absent node, because Keep leaves at least half the slots free.
  for (uint32_t slot = SlotOf(node, mask_);; slot = (slot + 1) & mask_) {
    if (slots_[slot].node == nullptr) return nullptr;
    if (slots_[slot].node == node) {
      *length = slots_[slot].length;
      return slots_[slot].text;
    }
  }
}

void LogicalPathCache::Prefetch(const FsTree::Node* node) const {
  if (slots_ != nullptr && node != nullptr) __builtin_prefetch(&slots_[SlotOf(node, mask_)]);
}

bool LogicalPathCache::Grow() {
  const uint32_t count = slots_ == nullptr ? 64 : 2 * (mask_ + 1);
  uint32_t bytes = 0;
  // Doubling 2^31 slots wraps to 0, which is refused here; on any failure the old table stays
  // intact.
  if (count == 0 || !CheckedMultiply(count, static_cast<uint32_t>(sizeof(Slot)), &bytes)) {
    return false;
  }
  auto* slots = static_cast<Slot*>(MemoryAllocate(bytes));
  if (slots == nullptr) return false;
  std::memset(static_cast<void*>(slots), 0, bytes);
  const uint32_t mask = count - 1;
  if (slots_ != nullptr) {
    for (uint32_t i = 0; i <= mask_; ++i) {
      if (slots_[i].node == nullptr) continue;
      uint32_t slot = SlotOf(slots_[i].node, mask);
      while (slots[slot].node != nullptr) slot = (slot + 1) & mask;
      // The text pointer and its ownership move along, so only the old slot array is freed.
      slots[slot] = slots_[i];
    }
    MemoryFree(slots_);
  }
  slots_ = slots;
  mask_ = mask;
  return true;
}

bool LogicalPathCache::Keep(const FsTree::Node* node, const char* text, uint32_t length,
                            bool textIsKept) {
  // Null marks a free slot and cannot be a key.
  if (node == nullptr) return false;
  // At most half the slots are used, so that probes stay short.
  if ((slots_ == nullptr || 2 * (static_cast<uint64_t>(used_) + 1) > mask_ + 1) && !Grow()) {
    return false;
  }
  const char* kept = text;
  if (!textIsKept) {
    char* copy = static_cast<char*>(MemoryAllocate(length + 1u));
    if (copy == nullptr) return false;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    kept = copy;
  }
  uint32_t slot = SlotOf(node, mask_);
  while (slots_[slot].node != nullptr && slots_[slot].node != node) slot = (slot + 1) & mask_;
  if (slots_[slot].node == node) {
    // Kept already, as the same text: other paths may share the one kept.
    if (!textIsKept) MemoryFree(const_cast<char*>(kept));
    return true;
  }
  ++used_;
  slots_[slot] = Slot{node, kept, length, !textIsKept};
  return true;
}

}  // namespace cncfs
