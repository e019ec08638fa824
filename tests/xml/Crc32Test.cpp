// CRC-32 against the published check values.
#include "Crc32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace cncfs {
namespace {

TEST(Crc32, KnownCheckValues) {
  const struct Case {
    const char* data;
    uint32_t crc;
  } kCases[] = {
      {"123456789", 0xCBF43926u},
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.data);
    // strlen leaves the terminating zero out of the checksum.
    EXPECT_EQ(Crc32(c.data, static_cast<int32_t>(std::strlen(c.data))), c.crc);
  }
}

// The length alone decides here: zero or less gives 0 although three bytes are there to read.
TEST(Crc32, EmptyAndNegativeLengthsGiveZero) {
  EXPECT_EQ(Crc32("abc", 0), 0u);
  EXPECT_EQ(Crc32("abc", -5), 0u);
}

// The integer's bytes go in least significant first, as the framed form stores it.
TEST(Crc32, IntegerTwoInWireOrder) {
  const unsigned char two[4] = {2, 0, 0, 0};
  EXPECT_EQ(Crc32(two, 4), 0x8B4D1797u);
}

}  // namespace
}  // namespace cncfs
