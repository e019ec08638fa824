// Checksum framing over a memory stream.
#include "CrcMemoryStream.h"

#include "Crc32.h"

namespace cncfs {

int32_t CrcMemoryStream::Read(void* buffer, int32_t length) {
  // A block must be read with one call: split over two, it would lose four payload bytes to the
  // second skip.
  return ReadAfter(4, buffer, length);
}

int32_t CrcMemoryStream::Write(const void* buffer, int32_t length) {
  const uint32_t crc = Crc32(buffer, length);
  // A checksum of 0x11223344 is stored as 44 33 22 11 on any processor.
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(crc), static_cast<unsigned char>(crc >> 8),
      static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 24)};
  if (MemoryStream::Write(bytes, 4) != 4) return 0;
  // The four checksum bytes are not added to the result.
  return MemoryStream::Write(buffer, length);
}

}  // namespace cncfs
