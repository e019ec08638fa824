/*
 * Builds the block for a text that found no recent equal and, when given a slot, puts it there in
 * place of the earlier one.
 */
#include "ShortTextTable.h"

#include <cstring>

#include "LoadArena.h"
#include "Memory.h"
#include "ResultCode.h"

namespace cncfs {

ShortTextTable::Table ShortTextTable::table_;

void ShortTextTable::SwitchOn() {
  table_.on = true;
}

bool ShortTextTable::IsOn() {
  return table_.on;
}

void ShortTextTable::SwitchOff() {
  // The keys stay; Recent also rejects a slot whose block is null.
  for (StringBuffer*& block : table_.blocks) Release(&block);
  table_.on = false;
}

StringBuffer* ShortTextTable::MakeFresh(const char* bytes, uint32_t n, uint32_t slot,
                                        uint64_t key) {
  uint32_t size = 0;
  uint32_t room = 0;
  StringBuffer* block = nullptr;
  // For 36 bytes, size is 37 and room 39, the length + 3 that Enclose needs in place.
  if (!CheckedAdd(n, 1, &size) || !CheckedAdd(size, 2, &room) ||
      AllocateCompact(&block, room, size, LoadArena::Active()) != kOk) {
    return nullptr;
  }
  if (n != 0) std::memcpy(block->text, bytes, n);
  block->text[n] = '\0';
  if (slot != kNoSlot) {
    Release(&table_.blocks[slot]);
    // This second reference is the table's own; the first goes to the caller.
    if (block->inArena) {
      ++block->refs;  // one thread at a time uses a block of an arena (StringBuffer.h)
    } else {
      platform::CountAdd(&block->refs, 1);
    }
    table_.blocks[slot] = block;
    table_.keys[slot] = key;
  }
  return block;
}

}  // namespace cncfs
