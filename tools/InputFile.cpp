/*
 * Reads input bytes unaltered into a caller's string, in 64 KiB blocks until a read returns
 * nothing, and assembles integers from such bytes. Both readers append, so earlier content stays,
 * and a failed read leaves in the string what arrived before the error.
 */
#include "InputFile.h"

#ifdef _WIN32
#  include <fcntl.h>
#  include <io.h>
#endif

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "TextOutput.h"

namespace cncfs::tool {

bool ReadStandardInput(std::string* bytes, std::string* reason) {
#ifdef _WIN32
  // The bytes as they are: a description's line ends count in its columns.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  char block[65536];
  std::size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, stdin)) > 0) bytes->append(block, n);
  if (std::ferror(stdin) != 0) {
    *reason = SystemMessage(errno);
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* reason) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    *reason = "it is a directory";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *reason = SystemMessage(errno);
    return false;
  }
  char block[65536];
  std::size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes->append(block, n);
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may itself change errno.
  const int error = errno;
  std::fclose(file);
  if (failed) {
    *reason = SystemMessage(error);
    return false;
  }
  return true;
}

uint32_t ReadLittleEndian(const std::string& bytes, std::size_t at) {
  uint32_t value = 0;
  // Starts at the highest byte, so each shift makes room for the next lower one: bytes 34 12 00 00
  // give 0x1234.
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

}  // namespace cncfs::tool
