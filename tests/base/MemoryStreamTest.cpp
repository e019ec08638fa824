// Memory streams: reading to the end of the block, growth and seeks.
#include "MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Memory.h"
#include "ResultCode.h"

namespace cncfs {
namespace {

// Takes bytes from the start of the block whatever the stream's position, so it neither needs nor
// causes a seek; n must not exceed Capacity().
std::string Bytes(const MemoryStream& stream, uint32_t n) {
  return std::string(reinterpret_cast<const char*>(stream.Data()), n);
}

// Size 0 with a null block leaves the stream without memory, and each call below then returns 0
// instead of touching a block.
TEST(MemoryStream, WithoutBlockIsNotOpen) {
  MemoryStream stream(0, nullptr);
  char buffer[4];
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(stream.GetError(), kStreamNoState);
  EXPECT_EQ(stream.Read(buffer, 4), 0);
  EXPECT_EQ(stream.Write("abcd", 4), 0);
  EXPECT_EQ(stream.Seek(2, 0), 0);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_TRUE(stream.IsEof());
}

TEST(MemoryStream, ReadGoesToTheEndOfTheBlock) {
  MemoryStream stream(10, nullptr);
  EXPECT_EQ(stream.GetError(), kOk);
  EXPECT_EQ(stream.Write("abcd", 4), 4);
  EXPECT_EQ(stream.Size(), 4);
  stream.Rewind();
  char buffer[100];
  // The limit is the block's capacity, not the 4 bytes written: from position 0, a request for 100
  // yields 10, the last six of them zero.
  EXPECT_EQ(stream.Read(buffer, 100), 10);
  EXPECT_EQ(std::string(buffer, 10), std::string("abcd\0\0\0\0\0\0", 10));
  EXPECT_TRUE(stream.IsEof());
  EXPECT_EQ(stream.Read(buffer, 1), 0);
}

TEST(MemoryStream, WritePastTheEndGrowsByLengthPlusTwiceTheCapacity) {
  MemoryStream stream(10, nullptr);
  static_cast<void>(stream.Write("abcd", 4));
  const std::string data(30, 'x');
  EXPECT_EQ(stream.Write(data.data(), 30), 30);
  // The request is added to twice the old capacity: 30 + 2 * 10 = 50.
  EXPECT_EQ(stream.Capacity(), 50u);
  EXPECT_EQ(stream.Size(), 34);
  EXPECT_EQ(Bytes(stream, 34), "abcd" + data);
}

// Seek returns the resulting position, so a refused seek shows as the old one. The steps share one
// stream and each starts where the last ended: from 2, an offset of -3 would give -1, so the
// position stays 2.
TEST(MemoryStream, Seeks) {
  MemoryStream stream(10, nullptr);
  const struct Step {
    int32_t offset;
    int32_t origin;
    int32_t position;
  } kSteps[] = {
      {2, 0, 2},  {-3, 1, 2},  // would move before the start
      {-2, 1, 0}, {5, 2, 0},   // from the end is not supported
      {-1, 0, 0}, {7, 1, 7},  {3, 1, 10}, {0, 0, 0}, {10, 0, 10},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(std::to_string(s.offset) + "/" + std::to_string(s.origin));
    EXPECT_EQ(stream.Seek(s.offset, s.origin), s.position);
  }
  // Position 10 is just past the last byte and still needs no growth.
  EXPECT_EQ(stream.Capacity(), 10u);
}

TEST(MemoryStream, SeekPastTheEndGrowsTheBlock) {
  MemoryStream fromStart(8, nullptr);
  EXPECT_EQ(fromStart.Seek(20, 0), 20);
  EXPECT_EQ(fromStart.Capacity(), 36u);
  MemoryStream fromCursor(8, nullptr);
  static_cast<void>(fromCursor.Seek(6, 0));
  EXPECT_EQ(fromCursor.Seek(5, 1), 11);
  // A relative seek grows by its offset, not by its target: 5 + 2 * 8 = 21, although the new
  // position is 11.
  EXPECT_EQ(fromCursor.Capacity(), 21u);
}

TEST(MemoryStream, FailedGrowthLeavesTheStreamAsItWas) {
  MemoryStream stream(8, nullptr);
  static_cast<void>(stream.Write("abc", 3));
  memory_faults::FailAfter(0);
  // From position 3, ten bytes need 13 and the block has 8. Nothing is written in part: the result
  // is 0, not the 5 that would fit.
  EXPECT_EQ(stream.Write("0123456789", 10), 0);
  EXPECT_EQ(stream.Seek(100, 0), 3);
  EXPECT_EQ(stream.Seek(100, 1), 3);
  memory_faults::Disable();
  EXPECT_EQ(stream.Capacity(), 8u);
  EXPECT_EQ(stream.Size(), 3);
  EXPECT_EQ(Bytes(stream, 3), "abc");
  // A size that 32 bits cannot hold fails the same way, without allocating.
  EXPECT_EQ(stream.Write("x", -1), 0);
  EXPECT_EQ(stream.Capacity(), 8u);
}

TEST(MemoryStream, OwnsAHandedInBlock) {
  const long before = memory_faults::LiveBlocks();
  {
    // The block comes from MemoryAllocate because the stream takes it over and releases it; the
    // test must not free it.
    auto* block = static_cast<char*>(MemoryAllocate(4));
    std::memcpy(block, "wxyz", 4);
    MemoryStream stream(4, block);
    char buffer[4];
    EXPECT_EQ(stream.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "wxyz");
    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
    // Open reports success but gives the closed stream no block.
    EXPECT_EQ(stream.Open("ignored"), kOk);
    EXPECT_FALSE(stream.IsOpen());
  }
  // Checked after the inner scope, so that both Close and the destructor have run.
  EXPECT_EQ(memory_faults::LiveBlocks(), before);
}

}  // namespace
}  // namespace cncfs
