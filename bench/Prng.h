// The benchmark's random numbers: SplitMix64, small and fully defined by its starting value, so
// that a generated description is the same file on every machine and standard library.
#pragma once

#include <cstdint>

namespace cncfs::bench {

class Prng {
 public:
  explicit Prng(uint64_t start) : state_(start) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number from lowest to highest, both included. The modulo's bias is far below what the
  // shapes could show.
  uint32_t Between(uint32_t lowest, uint32_t highest) {
    return lowest + static_cast<uint32_t>(Next() % (uint64_t{highest} - lowest + 1));
  }
  // True with the chance percent / 100.
  bool Percent(uint32_t percent) { return Between(1, 100) <= percent; }

 private:
  uint64_t state_;
};

}  // namespace cncfs::bench
