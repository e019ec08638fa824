// A memory stream with checksum framing: each Write puts the CRC-32 of its block in front of it,
// and each Read first steps over those four bytes without checking them.
#pragma once

#include "MemoryStream.h"

namespace cncfs {

class CrcMemoryStream : public MemoryStream {
 public:
  CrcMemoryStream(uint32_t capacity, void* block) : MemoryStream(capacity, block) {}

  // Steps over 4 checksum bytes when at least 4 remain, then reads as a MemoryStream.
  [[nodiscard]] int32_t Read(void* buffer, int32_t length) override;
  // Writes the block's CRC-32 (4 bytes, least significant first), then the block; 0 when the
  // checksum could not be written.
  [[nodiscard]] int32_t Write(const void* buffer, int32_t length) override;
};

}  // namespace cncfs
