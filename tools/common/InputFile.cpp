/*
 * Reads whole inputs into memory, copies standard input to a temporary file when a path is needed,
 * and judges from the first bytes which form a description has. The readers append to the caller's
 * string and report failure through a message, so the string may hold part of the input after a
 * failure. A TemporaryCopy owns the file it made: Write records the path and the destructor
 * removes it.
 */
#include "common/InputFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "common/BinaryCheck.h"
#include "common/StandardStreams.h"
#include "common/TextOutput.h"

namespace cncfs::tool {

namespace fs = std::filesystem;

bool ReadStandardInput(std::string* bytes, std::string* error) {
  // Must come before the first read: in text mode Windows would change line ends and stop at a
  // Ctrl-Z byte.
  SetBinaryStandardInput();
  char block[65536];
  std::size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, stdin)) > 0) bytes->append(block, n);
  // fread returns 0 at the end and on an error alike; only ferror tells them apart.
  if (std::ferror(stdin) != 0) {
    *error = "cannot read standard input: " + SystemMessage(errno);
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, const std::string& name, std::string* bytes,
                   std::string* error, std::size_t limit) {
  std::error_code ignored;
  if (fs::is_directory(path, ignored)) {
    *error = Quoted(name) + " is a directory, not a file";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot open " + Quoted(name) + ": " + SystemMessage(errno);
    return false;
  }
  char block[65536];
  std::size_t n = 0;
  // Counts down what may still be read: a limit of 70000 takes at most 65536 bytes, then 4464.
  std::size_t left = limit;
  while (left > 0 &&
         (n = std::fread(block, 1, left < sizeof block ? left : sizeof block, file)) > 0) {
    bytes->append(block, n);
    left -= n;
  }
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may change errno.
  const int reason = errno;
  std::fclose(file);
  if (failed) {
    *error = "cannot read " + Quoted(name) + ": " + SystemMessage(reason);
    return false;
  }
  return true;
}

TemporaryCopy::~TemporaryCopy() {
  std::error_code ignored;
  // The path is empty until Write has created a file, so nothing else is ever removed.
  if (!path_.empty()) fs::remove(path_, ignored);
}

bool TemporaryCopy::Write(const std::string& bytes, const std::string& ending, std::string* error) {
  std::error_code code;
  const fs::path directory = fs::temp_directory_path(code);
  if (code) {
    *error = "cannot copy standard input: there is no temporary directory: " + code.message();
    return false;
  }
  // A name of its own, created new: the directory is everyone's, and a name taken meanwhile, or
  // a link put there, is passed over rather than written through.
  std::random_device random;
  std::FILE* file = nullptr;
  std::string candidate;
  for (int attempt = 0; attempt < 100 && file == nullptr; ++attempt) {
    const unsigned long number = static_cast<unsigned long>(random()) & 0xFFFFFFul;
    candidate = (directory / ("cncfs-" + std::to_string(number) + ending)).string();
    // Cleared so that an old EEXIST is not taken for this attempt's result; only a name already
    // taken is worth another try.
    errno = 0;
    file = CreateNewFile(candidate);
    if (file == nullptr && errno != EEXIST) break;
  }
  if (file == nullptr) {
    *error = "cannot copy standard input to " + Quoted(candidate) + ": " + SystemMessage(errno);
    return false;
  }
  // Set before the bytes are written, so that a half-written file is removed too.
  path_ = candidate;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the condition, so the file is closed even after a short write. It also
  // flushes, and a full disk may show only then.
  if (std::fclose(file) != 0 || !written) {
    *error = "cannot copy standard input to " + Quoted(path_) + ": " + SystemMessage(errno);
    return false;
  }
  return true;
}

const char* DescriptionEnding(const std::string& bytes) {
  return HasIntactFirstFrame(bytes) ? ".kvx" : ".xml";
}

std::string FormMismatch(const std::string& bytes, bool binary) {
  const bool frame = HasIntactFirstFrame(bytes);
  if (binary) {
    if (frame) return "";
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string::npos && bytes[first] == '<' ? "looks like XML text: name it .xml"
                                                             : "";
  }
  if (frame) return "looks like a binary description: name it .kvx";
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    return "begins with a UTF-8 byte-order mark, which the library does not skip: remove the "
           "byte-order mark";
  }
  return "";
}

uint32_t ReadLittleEndian(const std::string& bytes, std::size_t at) {
  uint32_t value = 0;
  // Goes from the highest byte down: the bytes 01 02 00 00 give 0x201, which is 513.
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

}  // namespace cncfs::tool
