/*
 * Builds and reads back stream bytes: integers are split by shifting, so the bytes come out the
 * same on a host of either byte order.
 */
#include "StreamBytes.h"

#include <cstring>

#include "Memory.h"

namespace cncfs::test {

std::string U32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string StringRecord(const std::string& text, uint32_t capacity) {
  return U32(capacity) + U32(static_cast<uint32_t>(text.size() + 1)) + text + std::string(1, '\0');
}

std::unique_ptr<MemoryStream> StreamOf(const std::string& bytes) {
  void* block = MemoryAllocate(bytes.size());
  // An empty string skips the copy: memcpy must not be given a null pointer, even for zero bytes.
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  return std::make_unique<MemoryStream>(static_cast<uint32_t>(bytes.size()), block);
}

std::string Written(MemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Data()),
                     static_cast<std::size_t>(stream.Size()));
}

}  // namespace cncfs::test
