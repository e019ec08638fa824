// The framing of the binary form: the stream form of a document tree (a node count, then per node
// its name, attributes, text and depth) written so that every block one write call wrote is
// preceded by its CRC-32, four bytes, least significant first (CrcMemoryStream). An integer is one
// block of four bytes; a string three blocks: its capacity, its length n with the terminator, and
// its n bytes. FrameCursor reads such frames from bytes in memory, for the library's reader, which
// steps over the checksums unverified (a file with damaged checksums loads as if they were right),
// and for the command's damage check, which verifies each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Crc32.h"

namespace cncfs {

// The bytes in front of each block: its checksum.
constexpr std::size_t kFrameChecksumBytes = 4;

// The value of the four bytes at bytes, least significant first.
inline uint32_t LittleEndian32(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

class FrameCursor {
 public:
  // Why a frame could not be read.
  enum class Problem { kNone, kCutShort, kChecksum };

  FrameCursor(const char* bytes, std::size_t count)
      : start_(bytes), at_(bytes), end_(bytes + count) {}

  // The payload of the next frame, of length bytes, which then counts as read. Null, with nothing
  // read, when the bytes end inside the frame (*problem kCutShort) or, verified (kVerify), when
  // its checksum does not match its payload (kChecksum).
  template <bool kVerify>
  const char* Frame(std::size_t length, Problem* problem) {
    const auto left = static_cast<std::size_t>(end_ - at_);
    if (left < kFrameChecksumBytes || left - kFrameChecksumBytes < length) {
      *problem = Problem::kCutShort;
      return nullptr;
    }
    const char* payload = at_ + kFrameChecksumBytes;
    if constexpr (kVerify) {
      if (Crc32(payload, static_cast<int32_t>(length)) != LittleEndian32(at_)) {
        *problem = Problem::kChecksum;
        return nullptr;
      }
    }
    at_ = payload + length;
    return payload;
  }
  // One integer frame; false, with nothing read, as Frame.
  template <bool kVerify>
  [[nodiscard]] bool Integer(uint32_t* value, Problem* problem) {
    const char* payload = Frame<kVerify>(4, problem);
    if (payload == nullptr) return false;
    *value = LittleEndian32(payload);
    return true;
  }

  // A string's three frames, unverified, with one look at the bytes left: its capacity, its length
  // n with the terminator, and the payload of its n bytes, which is returned. Null, with nothing
  // read, when the bytes end inside any of them.
  const char* UnverifiedString(uint32_t* capacity, uint32_t* n) {
    constexpr std::size_t kHead = 3 * kFrameChecksumBytes + 8;  // up to the text's first byte
    const auto left = static_cast<std::size_t>(end_ - at_);
    if (left < kHead) return nullptr;
    *capacity = LittleEndian32(at_ + kFrameChecksumBytes);
    *n = LittleEndian32(at_ + 2 * kFrameChecksumBytes + 4);
    if (left - kHead < *n) return nullptr;
    const char* text = at_ + kHead;
    at_ = text + *n;
    return text;
  }

  // Bytes read so far, and bytes left.
  std::size_t Offset() const { return static_cast<std::size_t>(at_ - start_); }
  std::size_t Left() const { return static_cast<std::size_t>(end_ - at_); }

 private:
  const char* const start_;
  const char* at_;
  const char* const end_;
};

}  // namespace cncfs
