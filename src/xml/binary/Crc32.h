// The CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320, initial value and result inverted).
#pragma once

#include <cstdint>

namespace cncfs {

// The checksum of length bytes at data; 0 when length is 0 or less.
uint32_t Crc32(const void* data, int32_t length);

}  // namespace cncfs
