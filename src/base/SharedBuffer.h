// The reference-counted storage block of the object arrays and the operations that allocate,
// share, copy and grow it. The element count travels with the block; the arrays maintain it.
//
// A block reports the capacity it was given, which is what an array's stream form stores. An
// exact block has physical room for fewer bytes than it reports (the elements a loaded or
// parsed list really holds, where appending them one by one would have reserved room for 16);
// an array grows it to its reported capacity before it writes beyond that room.
//
// Counts change atomically; a block held once needs no atomic operation to be written or freed.
#pragma once

#include <cstdint>

namespace cncfs {

struct SharedBuffer {
  uint32_t refs;      // arrays that hold the block
  uint32_t capacity;  // bytes in the data area, as the block reports them
  void* data;         // the data area; null only in the EmptySharedBuffer
  uint32_t count;     // elements stored in the data area
  uint32_t room;      // bytes really there at data: capacity, or less in an exact block
};

// The block of every array without storage. It starts with a permanent reference that no array
// owns, so its count is at least 2 while an array holds it, it is never written and never freed.
extern SharedBuffer EmptySharedBuffer;

// Gives *holder a new block for n bytes, zero-filled: the EmptySharedBuffer for 0.
// 0, or kOutOfMemory with *holder null when memory ran out.
[[nodiscard]] int32_t Allocate(SharedBuffer** holder, uint32_t n);
// Drops *holder's reference (freeing the block at the last one) and sets *holder to null. Always
// 0, like ShareInto: neither can fail, so their callers need not look at the result.
int32_t Release(SharedBuffer** holder);
// Makes *holder share source's block (null stays null), releasing what it held. Always 0.
int32_t ShareInto(SharedBuffer* source, SharedBuffer** holder);
// The block half of copy on write: gives *target a fresh zero-filled block of source's capacity
// carrying source's count. kNothingToCopy, changing nothing, when source is null or not shared, or
// when the fresh block cannot be allocated.
[[nodiscard]] int32_t PrepareCopy(SharedBuffer* source, SharedBuffer** target);
// Moves *holder to a new block of n bytes holding the old block's bytes and count. kOutOfMemory,
// leaving *holder as it was, when the block cannot be allocated. Used to grow private blocks only.
[[nodiscard]] int32_t Resize(SharedBuffer** holder, uint32_t n);
// Gives *holder a new exact block reporting capacity bytes with room for room bytes (1 <= room <=
// capacity), zero-filled. 0, or kOutOfMemory with *holder null when memory ran out.
[[nodiscard]] int32_t AllocateExact(SharedBuffer** holder, uint32_t capacity, uint32_t room);

// Accessors without the lock; each gives 0 (null) for a holder without block.
inline void* BufferData(const SharedBuffer* block) {
  return block ? block->data : nullptr;
}
inline uint32_t BufferCapacity(const SharedBuffer* block) {
  return block ? block->capacity : 0;
}
inline uint32_t BufferRoom(const SharedBuffer* block) {
  return block ? block->room : 0;
}
inline uint32_t BufferRefs(const SharedBuffer* block) {
  return block ? block->refs : 0;
}
inline uint32_t BufferCount(const SharedBuffer* block) {
  return block ? block->count : 0;
}
// Changes the count of a private block; nothing happens without block.
inline void AddToCount(SharedBuffer* block, uint32_t n) {
  if (block) block->count += n;
}
inline void SubtractFromCount(SharedBuffer* block, uint32_t n) {
  if (block) block->count -= n;
}

}  // namespace cncfs
