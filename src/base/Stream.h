// The byte-stream interfaces every persistent class reads from and writes to. Reading and writing
// share one operation slot, so that a Load against an InputStream and the matching Save against an
// OutputStream make the same sequence of calls. A 32-bit integer is one transfer of 4 bytes, least
// significant byte first.
#pragma once

#include <cstdint>

namespace cncfs {

class Stream {
 public:
  virtual ~Stream() = default;
  [[nodiscard]] virtual bool IsOpen() const = 0;
  // Back to the first byte.
  virtual void Rewind() = 0;
  // True when no byte is left to read.
  [[nodiscard]] virtual bool IsEof() = 0;
  virtual void Close() = 0;
  // 0 or an error code of ResultCode.h.
  [[nodiscard]] virtual int32_t GetError() const = 0;

 protected:
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
};

class InputStream : public Stream {
 public:
  [[nodiscard]] virtual int32_t Open(const char* path) = 0;
  // Bytes read; 0 at the end or when not open.
  [[nodiscard]] virtual int32_t Read(void* buffer, int32_t length) = 0;
  [[nodiscard]] virtual int32_t Size() = 0;
  // Bytes that reads can still deliver, as far as the stream knows; kUnknownAvailable when it
  // cannot tell. Readers of stored lengths and counts use it to size their allocations by the
  // data really present.
  [[nodiscard]] virtual uint32_t Available() { return kUnknownAvailable; }
  static constexpr uint32_t kUnknownAvailable = UINT32_MAX;
  // True when the stream keeps its bytes in a block of its own that ReadInPlace hands out, so
  // that a reader scanning them need not copy them first.
  [[nodiscard]] virtual bool CanReadInPlace() const { return false; }
  // The next bytes, up to the rest of the stream's block, consumed as Read consumes them: *bytes
  // points to them, and they stay readable up to the next call on the stream, followed by a
  // byte 0 that is not one of them, at which a scan of them may stop instead of counting. Bytes
  // delivered; 0 at the end or when the stream cannot read in place.
  [[nodiscard]] virtual int32_t ReadInPlace(const unsigned char** bytes) {
    *bytes = nullptr;
    return 0;
  }
};

class OutputStream : public Stream {
 public:
  [[nodiscard]] virtual int32_t Open(const char* path) = 0;
  // Bytes written; 0 when not open.
  [[nodiscard]] virtual int32_t Write(const void* buffer, int32_t length) = 0;
  // The last block of a copy; wholeCopy is true when it is also the first. Streams of the library
  // ignore the flag and write as Write does.
  [[nodiscard]] virtual int32_t WriteFinal(const void* buffer, int32_t length, bool wholeCopy) = 0;
};

// Reads one 32-bit integer as one 4-byte transfer. Bytes the stream does not deliver read as 0, so
// an integer wholly past the end of the data is 0. Returns the Read result.
[[nodiscard]] int32_t ReadUInt32(InputStream& in, uint32_t* value);
[[nodiscard]] int32_t ReadInt32(InputStream& in, int32_t* value);
// Writes one 32-bit integer as one 4-byte transfer. Returns the Write result.
[[nodiscard]] int32_t WriteUInt32(OutputStream& out, uint32_t value);
[[nodiscard]] int32_t WriteInt32(OutputStream& out, int32_t value);

}  // namespace cncfs
