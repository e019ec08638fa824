// The reference-counted storage block of SharedString and the operations that allocate, share and
// release it. Texts of up to 256 bytes live in the block header itself.
//
// A block reports the capacity its text was given (256 for every text of up to 256 bytes, the
// exact size beyond), and that is the capacity a string's stream form stores. A compact block has
// physical room for its text only, in one allocation with its header: most texts of a document
// are a few bytes long, and a full 256-byte area each would hold many times the document's size.
// A compact block is never written in place (but by SharedString::Enclose, within its room):
// MakeUnique, which every writer calls first, turns it into a full block of the same capacity.
//
// Counts change atomically. A block held once belongs to its one holder, so releasing or writing
// it needs no atomic operation; only sharing and releasing a shared block do. The counts of blocks
// of an arena change without atomic operations: an arena belongs to one load, whose strings are
// made and used by one thread at a time (the library's process lock), and it frees its blocks
// itself. Sharing them atomically cost 2-3 ms of the 47 ms LoadXML of a 22 MB description.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cncfs {

class LoadArena;

constexpr uint32_t kInlineCapacity = 256;

struct StringBuffer {
  int32_t refs;       // strings that hold the block
  uint32_t capacity;  // bytes available for text and terminator, as the block reports them
  char* text;         // inlineArea, or a separate area of capacity bytes
  uint32_t room;      // bytes really there at text: capacity, or less in a compact block
  bool inArena;       // a block of a LoadArena, which frees it; never freed on its own
  char inlineArea[kInlineCapacity];  // a compact block ends after its room
};

// The block of an empty string given storage for 0 bytes (a string made without text holds no block
// at all, which reads the same). It starts with a permanent reference that no string owns, so its
// count is at least 2 while a string holds it and it is never written.
extern StringBuffer EmptyStringBuffer;

// Gives *holder a new block for n bytes: the EmptyStringBuffer for 0, an inline block of capacity
// 256 for 1..256, a separate area of exactly n bytes beyond. The text is not initialised.
// 0, or kOutOfMemory with *holder null when memory ran out.
[[nodiscard]] int32_t Allocate(StringBuffer** holder, uint32_t n);
// Gives *holder a new compact block of n bytes (n >= 1) in one allocation, reporting the capacity
// Allocate would give for capacityOf (256 up to 256, else capacityOf itself) and as its room the
// n bytes or, when fewer, the capacity; in arena when one is given. The text is not initialised.
// 0, or kOutOfMemory with *holder null when memory ran out.
[[nodiscard]] int32_t AllocateCompact(StringBuffer** holder, uint32_t n, uint32_t capacityOf,
                                      LoadArena* arena = nullptr);
// Release of a holder that has a block. Release, ReleaseHeld and ShareInto always give 0: none
// can fail, so their callers need not look at the result.
int32_t ReleaseHeld(StringBuffer** holder);
// Drops *holder's reference (freeing the block at count 0) and sets *holder to null. Inline for
// the holder without block, which is what most strings released in a load are (moved from, or
// never set), and for a block of an arena, which the others of a load mostly are: its count
// changes as ReleaseHeld changes it, and its arena frees it.
inline int32_t Release(StringBuffer** holder) {
  StringBuffer* const block = *holder;
  if (block == nullptr) return 0;
  if (!block->inArena) return ReleaseHeld(holder);
  if (block->refs != 1) --block->refs;  // one thread at a time uses a block of an arena
  *holder = nullptr;
  return 0;
}
// Makes *holder share source's block (null stays null), releasing what it held.
int32_t ShareInto(StringBuffer* source, StringBuffer** holder);
// Gives *holder a block of its own with the same bytes, writable over its whole capacity: the
// EmptyStringBuffer when it has none, a copy when the block is shared or compact. kOutOfMemory,
// with *holder null, when the copy cannot be allocated.
[[nodiscard]] int32_t MakeUnique(StringBuffer** holder);

// True when the block is held by one string only, which may then write it (after MakeUnique for
// a compact block).
[[nodiscard]] bool IsPrivate(const StringBuffer* block);

}  // namespace cncfs
