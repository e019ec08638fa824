// TextHash: the hash of a text for the library's hash indexes. Their keys are mostly element ids
// of some forty bytes: they are hashed eight bytes at a time, each step a multiply, and the result
// mixed so that its low bits, which pick the slot, depend on every byte.
#pragma once

#include <cstdint>
#include <cstring>

namespace cncfs {

inline uint32_t TextHash(const char* text) {
  std::size_t length = std::strlen(text);
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
  for (; length >= 8; length -= 8, text += 8) {
    uint64_t word = 0;
    std::memcpy(&word, text, 8);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 29;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, text, length);
  hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ull;
  hash ^= hash >> 32;
  return static_cast<uint32_t>(hash);
}

}  // namespace cncfs
