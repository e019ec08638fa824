// The binary form's framing: checksum-framed writes and reads of a memory stream, and frames
// read from bytes with and without their checksums verified.
#include "BinaryFrames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CrcMemoryStream.h"
#include "SharedString.h"
#include "Stream.h"

namespace cncfs {
namespace {

std::string Bytes(const MemoryStream& stream, uint32_t n) {
  return std::string(reinterpret_cast<const char*>(stream.Data()), n);
}

TEST(CrcMemoryStream, EachWriteIsFramedByItsChecksum) {
  CrcMemoryStream stream(16, nullptr);
  const unsigned char two[4] = {2, 0, 0, 0};
  EXPECT_EQ(stream.Write(two, 4), 4);
  EXPECT_EQ(stream.Write("ab", 2), 2);
  ASSERT_EQ(stream.Size(), 14);
  // CRC-32 of 02 00 00 00 is 0x8B4D1797, of "ab" 0x9E83486D, least significant byte first.
  EXPECT_EQ(Bytes(stream, 14), std::string("\x97\x17\x4d\x8b\x02\x00\x00\x00"
                                           "\x6d\x48\x83\x9e"
                                           "ab",
                                           14));
  stream.Rewind();
  unsigned char back[4] = {};
  EXPECT_EQ(stream.Read(back, 4), 4);
  EXPECT_EQ(std::memcmp(back, two, 4), 0);
  char text[2] = {};
  EXPECT_EQ(stream.Read(text, 2), 2);
  EXPECT_EQ(std::string(text, 2), "ab");
}

TEST(CrcMemoryStream, ShortRemainderStepsOverNothing) {
  CrcMemoryStream stream(3, nullptr);
  MemoryStream& plain = stream;
  static_cast<void>(plain.MemoryStream::Write("xyz", 3));
  stream.Rewind();
  char buffer[4] = {};
  EXPECT_EQ(stream.Read(buffer, 4), 3);
  EXPECT_EQ(std::string(buffer, 3), "xyz");
}

TEST(CrcMemoryStream, FramingBelongsToEachCall) {
  CrcMemoryStream stream(16, nullptr);
  static_cast<void>(stream.Write("abcdefgh", 8));
  stream.Rewind();
  // Reading one written block in two calls steps over four data bytes in the middle.
  char first[2] = {};
  char second[2] = {};
  EXPECT_EQ(stream.Read(first, 2), 2);
  EXPECT_EQ(stream.Read(second, 2), 2);
  EXPECT_EQ(std::string(first, 2), "ab");
  EXPECT_EQ(std::string(second, 2), "gh");
}

// Frames read back what CrcMemoryStream wrote; a verified read refuses a frame whose checksum
// does not match and one cut short, an unverified one only the latter; neither reads anything
// then.
TEST(FrameCursor, ReadsWhatTheFramedStreamWrote) {
  CrcMemoryStream stream(64, nullptr);
  ASSERT_EQ(WriteUInt32(stream, 7), 4);
  ASSERT_EQ(stream.Write("hello", 5), 5);
  const std::string bytes = Bytes(stream, static_cast<uint32_t>(stream.Size()));
  using Problem = FrameCursor::Problem;
  for (const bool verify : {false, true}) {
    SCOPED_TRACE(verify);
    FrameCursor frames(bytes.data(), bytes.size());
    Problem problem = Problem::kNone;
    uint32_t value = 0;
    ASSERT_TRUE(verify ? frames.Integer<true>(&value, &problem)
                       : frames.Integer<false>(&value, &problem));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(frames.Offset(), 8u);
    const char* text = verify ? frames.Frame<true>(5, &problem) : frames.Frame<false>(5, &problem);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, 5), "hello");
    EXPECT_EQ(frames.Left(), 0u);
  }
  std::string damaged = bytes;
  damaged[9] ^= 1;  // the checksum of "hello"
  for (const bool verify : {false, true}) {
    FrameCursor frames(damaged.data(), damaged.size());
    Problem problem = Problem::kNone;
    uint32_t value = 0;
    ASSERT_TRUE(frames.Integer<true>(&value, &problem));
    const char* text = verify ? frames.Frame<true>(5, &problem) : frames.Frame<false>(5, &problem);
    EXPECT_EQ(text == nullptr, verify);
    EXPECT_EQ(problem, verify ? Problem::kChecksum : Problem::kNone);
    EXPECT_EQ(frames.Offset(), verify ? 8u : damaged.size());
  }
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{7}, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    FrameCursor frames(bytes.data(), cut);
    Problem problem = Problem::kNone;
    uint32_t value = 0;
    if (cut >= 8) {
      ASSERT_TRUE(frames.Integer<false>(&value, &problem));
      EXPECT_EQ(frames.Frame<true>(5, &problem), nullptr);
    } else {
      EXPECT_FALSE(frames.Integer<true>(&value, &problem));
    }
    EXPECT_EQ(problem, Problem::kCutShort);
    EXPECT_EQ(frames.Offset(), cut >= 8 ? 8u : 0u);
  }
}

// A string's three frames, as a string's stream form wrote them, are taken at once whatever their
// checksums say; cut short inside any of them, or with a length beyond the bytes left (the
// largest one included), nothing is read.
TEST(FrameCursor, TakesAStringsThreeFramesAtOnce) {
  CrcMemoryStream stream(64, nullptr);
  const SharedString saved("name");
  ASSERT_EQ(saved.Save(stream), 5);
  std::string bytes = Bytes(stream, static_cast<uint32_t>(stream.Size()));
  ASSERT_EQ(bytes.size(), 25u);
  bytes[0] ^= 1;  // the capacity's checksum
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    FrameCursor frames(bytes.data(), cut);
    uint32_t capacity = 0;
    uint32_t n = 0;
    const char* text = frames.UnverifiedString(&capacity, &n);
    if (cut < bytes.size()) {
      EXPECT_EQ(text, nullptr);
      EXPECT_EQ(frames.Offset(), 0u);
      continue;
    }
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(capacity, saved.Capacity());
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::string(text, n), std::string("name", 5));
    EXPECT_EQ(frames.Left(), 0u);
  }
  for (const uint32_t length : {6u, 0xFFFFFFFFu}) {
    std::string longer = bytes;
    for (int i = 0; i < 4; ++i) longer[12 + i] = static_cast<char>(length >> (8 * i));
    FrameCursor frames(longer.data(), longer.size());
    uint32_t capacity = 0;
    uint32_t n = 0;
    EXPECT_EQ(frames.UnverifiedString(&capacity, &n), nullptr) << length;
    EXPECT_EQ(frames.Offset(), 0u);
  }
}

}  // namespace
}  // namespace cncfs
