#include "ShortTextTable.h"

#include <cstring>

#include "AtomicCount.h"
#include "Memory.h"
#include "ResultCode.h"

namespace cncfs {

namespace {

// A direct-mapped table: each text hashes to one slot, which keeps the block made last for it.
constexpr uint32_t kSlots = 512;

struct Table {
  bool on = false;
  StringBuffer* blocks[kSlots] = {};
  uint32_t lengths[kSlots] = {};
};

Table g_table;

}  // namespace

void ShortTextTable::SwitchOn() {
  g_table.on = true;
}

bool ShortTextTable::IsOn() {
  return g_table.on;
}

void ShortTextTable::SwitchOff() {
  for (StringBuffer*& block : g_table.blocks) Release(&block);
  g_table.on = false;
}

StringBuffer* ShortTextTable::Make(const char* bytes, uint32_t n) {
  const bool shared = g_table.on && n <= kLongest;
  uint32_t slot = 0;
  if (shared) {
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < n; ++i)
      hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 16777619u;
    slot = hash & (kSlots - 1);
    StringBuffer* block = g_table.blocks[slot];
    if (block != nullptr && g_table.lengths[slot] == n && std::memcmp(block->text, bytes, n) == 0) {
      platform::CountAdd(&block->refs, 1);
      return block;
    }
  }
  uint32_t size = 0;
  uint32_t room = 0;
  StringBuffer* block = nullptr;
  if (!CheckedAdd(n, 1, &size) || !CheckedAdd(size, 2, &room) ||
      AllocateCompact(&block, room, size) != kOk) {
    return nullptr;
  }
  if (n != 0) std::memcpy(block->text, bytes, n);
  block->text[n] = '\0';
  if (shared) {
    Release(&g_table.blocks[slot]);
    platform::CountAdd(&block->refs, 1);
    g_table.blocks[slot] = block;
    g_table.lengths[slot] = n;
  }
  return block;
}

}  // namespace cncfs
