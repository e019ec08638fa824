// File streams: open modes, positions, the last error, and the paths that must not be opened.
#include "FileStream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ResultCode.h"
#include "TempDir.h"

namespace cncfs {
namespace {

constexpr uint8_t kReadOnly = 1;

class FileStreamTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(FileStreamTest, MissingFileReadOnlyIsClosedWithError3) {
  FileStream stream(dir_.File("missing").c_str(), kReadOnly, 0);
  char byte = 0;
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(stream.GetError(), kStreamOpenFailed);
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Write("x", 1), 0);
  EXPECT_TRUE(stream.IsEof());
  stream.Rewind();
  stream.Close();
  EXPECT_FALSE(std::filesystem::exists(dir_.File("missing")));
}

TEST_F(FileStreamTest, ReadOnlyFlagCountsOnlyWhenExactlyOne) {
  // Flag 2 is not 1: the file is opened for reading and writing and created.
  const std::string path = dir_.File("created");
  FileStream stream(path.c_str(), 2, 0);
  ASSERT_TRUE(stream.IsOpen());
  EXPECT_EQ(stream.Write("abc", 3), 3);
  stream.Close();
  EXPECT_EQ(test::ReadFile(path), "abc");
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::owner_all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(FileStreamTest, TruncateFlagEmptiesAnExistingFile) {
  const std::string path = dir_.Write("data", "0123456789");
  { FileStream keep(path.c_str(), 0, 2); }
  EXPECT_EQ(test::ReadFile(path), "0123456789");
  FileStream stream(path.c_str(), 0, 1);
  ASSERT_TRUE(stream.IsOpen());
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Write("xy", 2), 2);
  stream.Rewind();
  char back[3] = {};
  EXPECT_EQ(stream.Read(back, 3), 2);
  EXPECT_STREQ(back, "xy");
}

TEST_F(FileStreamTest, SizeKeepsThePositionAndEofFollowsIt) {
  const std::string path = dir_.Write("big", std::string(5000, 'q'));
  FileStream stream(path.c_str(), kReadOnly, 0);
  ASSERT_TRUE(stream.IsOpen());
  char buffer[5000];
  EXPECT_EQ(stream.Read(buffer, 10), 10);
  EXPECT_EQ(stream.Size(), 5000);
  EXPECT_EQ(stream.Read(buffer, 4989), 4989);
  EXPECT_FALSE(stream.IsEof());  // one byte left
  EXPECT_EQ(stream.Read(buffer, 100), 1);
  EXPECT_TRUE(stream.IsEof());
  EXPECT_EQ(stream.Read(buffer, 100), 0);
  stream.Rewind();
  EXPECT_FALSE(stream.IsEof());
  EXPECT_EQ(stream.Read(buffer, 1), 1);
  EXPECT_EQ(stream.GetError(), kOk);
}

TEST_F(FileStreamTest, OpenWhileOpenKeepsTheOldFile) {
  const std::string first = dir_.Write("first", "one");
  const std::string second = dir_.File("second");
  FileStream stream(first.c_str(), kReadOnly, 0);
  EXPECT_EQ(stream.Open(second.c_str()), kStreamOpenFailed);
  EXPECT_FALSE(std::filesystem::exists(second));
  char back[4] = {};
  EXPECT_EQ(stream.Read(back, 3), 3);
  EXPECT_STREQ(back, "one");
  // After Close, Open opens for reading and writing and creates the file.
  stream.Close();
  EXPECT_EQ(stream.Open(second.c_str()), kOk);
  EXPECT_EQ(stream.Write("two", 3), 3);
  stream.Close();
  EXPECT_EQ(test::ReadFile(second), "two");
}

// A process without standard input gets descriptor 0 for the first file it opens.
TEST_F(FileStreamTest, DescriptorZeroIsAnOpenFile) {
  const std::string path = dir_.Write("zero", "z");
  const int saved = dup(0);
  close(0);
  {
    FileStream stream(path.c_str(), kReadOnly, 0);
    EXPECT_TRUE(stream.IsOpen());
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), 1);
    EXPECT_EQ(byte, 'z');
  }
  if (saved >= 0) {
    dup2(saved, 0);
    close(saved);
  }
}

// A path longer than 259 characters is stored cut, and the cut path is never opened.
TEST_F(FileStreamTest, OverlongPathIsNotOpened) {
  std::string directory = dir_.Path();
  while (directory.size() + 21 <= 250) directory += "/dddddddddddddddddddd";
  std::filesystem::create_directories(directory);
  std::string longPath = directory + "/";
  longPath += std::string(300 - longPath.size(), 'f');
  dir_.Write(longPath.substr(dir_.Path().size() + 1), "long");
  const std::string cut = longPath.substr(0, FileStream::kMaxPath);

  FileStream reader(longPath.c_str(), kReadOnly, 0);
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(reader.GetError(), kStreamOpenFailed);
  FileStream writer(longPath.c_str(), 0, 1);
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(cut));
  FileStream closed(dir_.File("missing").c_str(), kReadOnly, 0);
  EXPECT_EQ(closed.Open(longPath.c_str()), kStreamOpenFailed);
  EXPECT_FALSE(std::filesystem::exists(cut));
  EXPECT_EQ(test::ReadFile(longPath), "long");

  // A path of exactly 259 characters is opened.
  dir_.Write(cut.substr(dir_.Path().size() + 1), "cut");
  FileStream exact(cut.c_str(), kReadOnly, 0);
  EXPECT_TRUE(exact.IsOpen());
}

TEST_F(FileStreamTest, FailedCallsRecordTheirErrorForGood) {
  // A directory is no file: it does not open.
  FileStream directory(dir_.Path().c_str(), kReadOnly, 0);
  EXPECT_FALSE(directory.IsOpen());
  EXPECT_EQ(directory.GetError(), kStreamOpenFailed);

  char byte = 0;
#ifndef _WIN32  // Windows has no /proc
  // Reading fails with 5 (the process's memory at address 0 cannot be read).
  FileStream unreadable("/proc/self/mem", kReadOnly, 0);
  ASSERT_TRUE(unreadable.IsOpen());
  EXPECT_EQ(unreadable.Read(&byte, 1), -1);
  EXPECT_EQ(unreadable.GetError(), kStreamReadFailed);
#endif

  // Writing to a read-only stream fails with 6; later successes keep the error.
  const std::string path = dir_.Write("ro", "r");
  FileStream readOnly(path.c_str(), kReadOnly, 0);
  EXPECT_EQ(readOnly.Write("x", 1), -1);
  EXPECT_EQ(readOnly.GetError(), kStreamWriteFailed);
  EXPECT_EQ(readOnly.Read(&byte, 1), 1);
  EXPECT_EQ(readOnly.GetError(), kStreamWriteFailed);

#ifndef _WIN32  // the pipe is opened through /proc/self/fd
  // Seeking a pipe fails with 4.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string pipePath = "/proc/self/fd/" + std::to_string(ends[0]);
  {
    FileStream pipeStream(pipePath.c_str(), kReadOnly, 0);
    ASSERT_TRUE(pipeStream.IsOpen());
    EXPECT_EQ(pipeStream.Size(), 0);
    EXPECT_EQ(pipeStream.GetError(), kStreamSeekFailed);
    FileStream eofStream(pipePath.c_str(), kReadOnly, 0);
    EXPECT_FALSE(eofStream.IsEof());
    EXPECT_EQ(eofStream.GetError(), kStreamSeekFailed);
    FileStream rewindStream(pipePath.c_str(), kReadOnly, 0);
    rewindStream.Rewind();
    EXPECT_EQ(rewindStream.GetError(), kStreamSeekFailed);
  }
  close(ends[0]);
  close(ends[1]);
#endif
}

}  // namespace
}  // namespace cncfs
