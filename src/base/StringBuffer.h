// The reference-counted storage block of SharedString and the operations that allocate, share and
// release it. Texts of up to 256 bytes live in the block header itself.
#pragma once

#include <cstdint>

#include "SpinLock.h"

namespace cncfs {

constexpr uint32_t kInlineCapacity = 256;

struct StringBuffer {
  int32_t refs;       // strings that hold the block
  uint32_t capacity;  // bytes available for text and terminator
  char inlineArea[kInlineCapacity];
  char* text;  // inlineArea, or a separate area of capacity bytes
};

// The block of every empty string made without storage. It starts with a permanent reference that
// no string owns, so its count is at least 2 while a string holds it and it is never written.
extern StringBuffer EmptyStringBuffer;

// Serialises every change of a StringBuffer's count, and every allocation and release.
extern platform::SpinLock StringBufferLock;

// Gives *holder a new block for n bytes: the EmptyStringBuffer for 0, an inline block of capacity
// 256 for 1..256, a separate area of exactly n bytes beyond. The text is not initialised.
// 0, or -2 with *holder null when memory ran out.
int32_t Allocate(StringBuffer** holder, uint32_t n);
// Drops *holder's reference (freeing the block at count 0) and sets *holder to null.
int32_t Release(StringBuffer** holder);
// Makes *holder share source's block (null stays null), releasing what it held.
int32_t ShareInto(StringBuffer* source, StringBuffer** holder);
// Gives *holder a block of its own with the same bytes: the EmptyStringBuffer when it has none,
// a copy when the block is shared. -2, with *holder null, when the copy cannot be allocated.
int32_t MakeUnique(StringBuffer** holder);

}  // namespace cncfs
