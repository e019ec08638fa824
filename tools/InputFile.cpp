#include "InputFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "TextOutput.h"

namespace cncfs::tool {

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
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

}  // namespace cncfs::tool
