// Building and reading the bytes of stream forms in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "MemoryStream.h"

namespace cncfs::test {

// A 32-bit integer as its 4 bytes, least significant first.
std::string U32(uint32_t value);
// The stream form of a string: capacity, length + 1, the text and its terminator.
std::string StringRecord(const std::string& text, uint32_t capacity);
// A memory stream holding a copy of bytes, positioned at the start.
std::unique_ptr<MemoryStream> StreamOf(const std::string& bytes);
// The bytes written to stream from its start.
std::string Written(MemoryStream& stream);

}  // namespace cncfs::test
