#include "ShortTextTable.h"

#include <cstring>

#include "SharedString.h"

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
      StringBuffer* copy = nullptr;
      ShareInto(block, &copy);
      return copy;
    }
  }
  SharedString text;
  if (!text.AssignCompact(bytes, n)) return nullptr;
  StringBuffer* block = text.Detach();
  if (shared) {
    Release(&g_table.blocks[slot]);
    ShareInto(block, &g_table.blocks[slot]);
    g_table.lengths[slot] = n;
  }
  return block;
}

}  // namespace cncfs
