// CopyStream: block sizes, the final block, limits and the errors it passes on.
#include "CopyStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileStream.h"
#include "Memory.h"
#include "MemoryStream.h"
#include "ResultCode.h"
#include "TempDir.h"

namespace cncfs {
namespace {

// An output stream that records each call: the block length, and whether WriteFinal made it.
class RecordingStream : public OutputStream {
 public:
  // One entry per call, in order. For a plain Write, wholeCopy is recorded as false because that
  // call has no such argument.
  struct Call {
    int32_t length;
    bool final;
    bool wholeCopy;
  };
  std::vector<Call> calls;
  std::string bytes;

  bool IsOpen() const override { return true; }
  void Rewind() override {}
  bool IsEof() override { return true; }
  void Close() override {}
  // This stream reports no error of its own, so an error code returned by CopyStream in these
  // tests comes from elsewhere.
  int32_t GetError() const override { return kOk; }
  int32_t Open(const char*) override { return kOk; }
  int32_t Write(const void* buffer, int32_t length) override {
    calls.push_back({length, false, false});
    bytes.append(static_cast<const char*>(buffer), static_cast<std::size_t>(length));
    // Returning the full length tells the caller that the whole block was accepted.
    return length;
  }
  int32_t WriteFinal(const void* buffer, int32_t length, bool wholeCopy) override {
    calls.push_back({length, true, wholeCopy});
    bytes.append(static_cast<const char*>(buffer), static_cast<std::size_t>(length));
    return length;
  }
};

class CopyStreamTest : public ::testing::Test {
 protected:
  // The letters run through a to z and start over. Since 384 is not a multiple of 26, the second
  // block starts with u, so swapped blocks would show. A shorter pattern is a prefix of a longer
  // one, which the limit test relies on.
  std::string Pattern(std::size_t n) {
    std::string data(n, '\0');
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<char>('a' + i % 26);
    return data;
  }
  test::TempDir dir_;
};

TEST_F(CopyStreamTest, WithoutLimitCopiesEverythingAndEndsWithWriteFinal) {
  const std::string data = Pattern(5000);
  FileStream source(dir_.Write("in", data).c_str(), 1, 0);
  RecordingStream out;
  EXPECT_EQ(CopyStream(source, out, 0), kOk);
  // 5000 bytes are 13 blocks of 384, which make 4992, and a last block of 8.
  ASSERT_EQ(out.calls.size(), 14u);
  for (std::size_t i = 0; i < 13; ++i) {
    EXPECT_EQ(out.calls[i].length, 384);
    EXPECT_FALSE(out.calls[i].final);
  }
  EXPECT_EQ(out.calls[13].length, 8);
  EXPECT_TRUE(out.calls[13].final);
  // The final block is not the whole copy, because other blocks were written before it.
  EXPECT_FALSE(out.calls[13].wholeCopy);
  EXPECT_EQ(out.bytes, data);
}

TEST_F(CopyStreamTest, LimitStopsAfterItsBytes) {
  FileStream source(dir_.Write("in", Pattern(5000)).c_str(), 1, 0);
  RecordingStream out;
  EXPECT_EQ(CopyStream(source, out, 1000), kOk);
  ASSERT_EQ(out.calls.size(), 3u);
  EXPECT_EQ(out.calls[0].length, 384);
  EXPECT_EQ(out.calls[1].length, 384);
  // 384 + 384 + 232 = 1000, so the last block is shortened to meet the limit exactly.
  EXPECT_EQ(out.calls[2].length, 232);
  // The copy ends at the limit while the source still has data, so its last block goes through
  // Write and not WriteFinal.
  EXPECT_FALSE(out.calls[2].final);
  EXPECT_EQ(out.bytes, Pattern(1000));
}

TEST_F(CopyStreamTest, SingleBlockIsFinalAndWhole) {
  FileStream source(dir_.Write("in", "short").c_str(), 1, 0);
  RecordingStream out;
  EXPECT_EQ(CopyStream(source, out, 0), kOk);
  ASSERT_EQ(out.calls.size(), 1u);
  EXPECT_TRUE(out.calls[0].final);
  EXPECT_TRUE(out.calls[0].wholeCopy);
  EXPECT_EQ(out.bytes, "short");
}

// Without data there is no final call either, not even one of length zero.
TEST_F(CopyStreamTest, EmptySourceCopiesNothing) {
  FileStream source(dir_.Write("in", "").c_str(), 1, 0);
  RecordingStream out;
  EXPECT_EQ(CopyStream(source, out, 0), kOk);
  EXPECT_TRUE(out.calls.empty());
}

TEST_F(CopyStreamTest, IntoAMemoryStream) {
  const std::string data = Pattern(1000);
  FileStream source(dir_.Write("in", data).c_str(), 1, 0);
  MemoryStream memory(16, nullptr);
  EXPECT_EQ(CopyStream(source, memory, 0), kOk);
  // The size is asserted first, so that the comparison below does not read past the stored bytes.
  ASSERT_EQ(memory.Size(), 1000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.Data()), 1000), data);
}

TEST_F(CopyStreamTest, ReportsSourceErrorsBeforeDestinationErrors) {
  RecordingStream out;
#ifndef _WIN32  // Windows has no /proc
  // A read failure stops the copy with the source's error (the process's memory at address 0
  // cannot be read).
  FileStream unreadable("/proc/self/mem", 1, 0);
  EXPECT_EQ(CopyStream(unreadable, out, 0), kStreamReadFailed);
  EXPECT_TRUE(out.calls.empty());
#endif

  // Failing writes do not stop the copy; the destination's error comes back at the end.
  FileStream source(dir_.Write("in", Pattern(1000)).c_str(), 1, 0);
  FileStream readOnly(dir_.Write("out", "").c_str(), 1, 0);
  EXPECT_EQ(CopyStream(source, readOnly, 0), kStreamWriteFailed);
  // The source is at its end, which shows that reading went on after the first failed write.
  EXPECT_TRUE(source.IsEof());

  // A source that was never opened reports its open error.
  FileStream missing(dir_.File("missing").c_str(), 1, 0);
  EXPECT_EQ(CopyStream(missing, out, 0), kStreamOpenFailed);
}

TEST_F(CopyStreamTest, NoBufferGivesMinusTwo) {
  FileStream source(dir_.Write("in", "data").c_str(), 1, 0);
  RecordingStream out;
  // The fault is armed after both streams exist, so it hits an allocation made by the copy itself.
  memory_faults::FailAfter(0);
  EXPECT_EQ(CopyStream(source, out, 0), kOutOfMemory);
  // The check above is not fatal, so this line is reached even if it fails and later tests can
  // allocate again.
  memory_faults::Disable();
  EXPECT_TRUE(out.calls.empty());
}

}  // namespace
}  // namespace cncfs
