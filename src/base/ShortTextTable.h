// ShortTextTable: shares the blocks of short texts that recur while a document is read. Element
// and attribute names, type words and access levels come back thousands of times in a
// description; while the table is on, a short text made recently gets that text's block (one more
// reference) instead of a block of its own. Sharing is invisible to the strings: a shared block
// reports the capacity a block of its own would, and writing to any of them copies it first.
//
// One table per process, like the reader whose document it serves; switching it off drops every
// reference it holds.
#pragma once

#include <cstdint>
#include <cstring>

#include "AtomicCount.h"
#include "StringBuffer.h"

namespace cncfs {

class ShortTextTable {
 public:
  // Texts longer than this are always made afresh.
  static constexpr uint32_t kLongest = 24;

  static void SwitchOn();
  static void SwitchOff();
  static bool IsOn();

  // A block holding the n bytes (no byte 0 among them) followed by a terminator, in a compact
  // block of the capacity that appending them one by one gives (256 up to 255 bytes, n + 1
  // beyond); shared with an equal recent text while the table is on. A block made afresh has room
  // for two more bytes up to that capacity, which SharedString::Enclose can use: the long texts of
  // a description are mostly ids, which the model keeps between braces. The caller owns one
  // reference. Null when memory ran out. Inline up to the sharing of a recent text, which is what
  // most calls of a load come to.
  __attribute__((always_inline)) static StringBuffer* Make(const char* bytes, uint32_t n) {
    if (n > kLongest || !table_.on) return MakeFresh(bytes, n, kNoSlot, 0);
    const uint64_t hash = HashOf(bytes, n);
    const uint32_t slot = SlotOf(hash);
    StringBuffer* block = Recent(bytes, n, slot, KeyOf(hash, n));
    return block != nullptr ? block : MakeFresh(bytes, n, slot, KeyOf(hash, n));
  }
  // Make for n bytes that may hold a byte 0: then null with *zero set, and nothing made. A text
  // shared with a recent one is not searched for a byte 0: the table's blocks hold none.
  __attribute__((always_inline)) static StringBuffer* MakeUnlessZero(const char* bytes, uint32_t n,
                                                                     bool* zero) {
    uint32_t slot = kNoSlot;
    uint64_t key = 0;
    if (n <= kLongest && table_.on) {
      const uint64_t hash = HashOf(bytes, n);
      slot = SlotOf(hash);
      key = KeyOf(hash, n);
      StringBuffer* block = Recent(bytes, n, slot, key);
      if (block != nullptr) return block;
    }
    if (std::memchr(bytes, '\0', n) != nullptr) {
      *zero = true;
      return nullptr;
    }
    return MakeFresh(bytes, n, slot, key);
  }

  // True when the n bytes (1 to kLongest) at a and b are the same, compared a few words at a time
  // (overlapping where the text is short) and read within the n bytes.
  __attribute__((always_inline)) static bool SameShort(const char* a, const char* b, uint32_t n) {
    if (n >= 8) {
      uint64_t x = 0;
      uint64_t y = 0;
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      uint64_t differ = x ^ y;
      std::memcpy(&x, a + n - 8, 8);
      std::memcpy(&y, b + n - 8, 8);
      differ |= x ^ y;
      if (n > 16) {
        std::memcpy(&x, a + 8, 8);
        std::memcpy(&y, b + 8, 8);
        differ |= x ^ y;
      }
      return differ == 0;
    }
    if (n >= 4) {
      uint32_t x = 0;
      uint32_t y = 0;
      std::memcpy(&x, a, 4);
      std::memcpy(&y, b, 4);
      uint32_t differ = x ^ y;
      std::memcpy(&x, a + n - 4, 4);
      std::memcpy(&y, b + n - 4, 4);
      differ |= x ^ y;
      return differ == 0;
    }
    return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
  }

 private:
  // A direct-mapped table: each text hashes to one slot, which keeps the block made last for it,
  // and beside it the key of its text: most texts that miss are told from the slot's by the key
  // alone, without a look at a block that may have left the cache long ago.
  static constexpr uint32_t kSlots = 512;
  static constexpr uint32_t kNoSlot = kSlots;
  struct Table {
    bool on = false;
    StringBuffer* blocks[kSlots] = {};
    uint64_t keys[kSlots] = {};
  };

  // The hash of a text of 1 to kLongest bytes, from a few words that together cover it (read
  // within it, overlapping where it is short) and its length: a byte-by-byte hash would wait for
  // one multiplication per byte.
  static uint64_t HashOf(const char* bytes, uint32_t n) {
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t middle = 0;
    if (n >= 8) {
      std::memcpy(&first, bytes, 8);
      std::memcpy(&last, bytes + n - 8, 8);
      if (n > 16) std::memcpy(&middle, bytes + 8, 8);
    } else if (n >= 4) {
      uint32_t head = 0;
      uint32_t tail = 0;
      std::memcpy(&head, bytes, 4);
      std::memcpy(&tail, bytes + n - 4, 4);
      first = head;
      last = tail;
    } else {
      first = static_cast<unsigned char>(bytes[0]) |
              static_cast<uint64_t>(static_cast<unsigned char>(bytes[n / 2])) << 8 |
              static_cast<uint64_t>(static_cast<unsigned char>(bytes[n - 1])) << 16;
    }
    uint64_t hash = (first ^ 0x9E3779B97F4A7C15ull) * 0xFF51AFD7ED558CCDull;
    hash ^= (last + n) * 0xC4CEB9FE1A85EC53ull;
    hash ^= middle * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 29;
    return hash;
  }
  static uint32_t SlotOf(uint64_t hash) { return static_cast<uint32_t>(hash) & (kSlots - 1); }
  // The key of a text: its length (up to kLongest, below 256) in the low byte, the rest of its
  // hash above it, so that equal keys mean equal lengths.
  static uint64_t KeyOf(uint64_t hash, uint32_t n) {
    static_assert(kLongest < 256, "a length fits the key's low byte");
    return (hash & ~uint64_t{0xFF}) | n;
  }
  // The slot's block, with one more reference, when it holds the n bytes (1 to kLongest) whose
  // key is key; null otherwise.
  __attribute__((always_inline)) static StringBuffer* Recent(const char* bytes, uint32_t n,
                                                             uint32_t slot, uint64_t key) {
    if (table_.keys[slot] != key) return nullptr;
    StringBuffer* block = table_.blocks[slot];
    if (block == nullptr || !SameShort(block->text, bytes, n)) return nullptr;
    if (block->inArena) {
      ++block->refs;  // one thread at a time uses a block of an arena (StringBuffer.h)
    } else {
      platform::CountAdd(&block->refs, 1);
    }
    return block;
  }
  // A new block for the text, kept in the slot with its key unless the slot is kNoSlot.
  static StringBuffer* MakeFresh(const char* bytes, uint32_t n, uint32_t slot, uint64_t key);

  static Table table_;
};

}  // namespace cncfs
