// A stream over one heap block that it owns; writing past the end grows the block.
#pragma once

#include <cstdint>

#include "Stream.h"

namespace cncfs {

class MemoryStream : public InputStream, public OutputStream {
 public:
  // Takes block (capacity bytes from MemoryAllocate), or allocates capacity bytes when block is
  // null. With capacity 0 and no block the stream is not open.
  MemoryStream(uint32_t capacity, void* block);
  ~MemoryStream() override;

  [[nodiscard]] bool IsOpen() const override;
  void Rewind() override;
  [[nodiscard]] bool IsEof() override;
  // Frees the block; the stream cannot be opened again.
  void Close() override;
  // 0 when open, kStreamNoState when not; failed writes are not recorded.
  [[nodiscard]] int32_t GetError() const override;
  // Does nothing.
  [[nodiscard]] int32_t Open(const char* path) override;
  // Reads up to the end of the block, which may hold bytes never written.
  [[nodiscard]] int32_t Read(void* buffer, int32_t length) override;
  // The position: after writing from the start, the number of bytes written.
  [[nodiscard]] int32_t Size() override;
  [[nodiscard]] uint32_t Available() override;
  // Origin 0 from the start, 1 from the cursor; anything else does not move. Moving past the end
  // grows the block. Returns the new position.
  [[nodiscard]] virtual int32_t Seek(int32_t offset, int32_t origin);
  [[nodiscard]] int32_t Write(const void* buffer, int32_t length) override;
  [[nodiscard]] int32_t WriteFinal(const void* buffer, int32_t length, bool wholeCopy) override;

  // The block and its size, for handing the written bytes on.
  const unsigned char* Data() const;
  uint32_t Capacity() const;

 protected:
  // The bytes between the cursor and the end of the block; 0 when not open.
  uint32_t Remaining() const;
  // Steps over skip bytes when that many remain, then reads as Read does: the read of the
  // checksummed stream in one call.
  [[nodiscard]] int32_t ReadAfter(uint32_t skip, void* buffer, int32_t length);

 private:
  struct State;
  uint32_t Position() const;
  // Grows the block to m + 2 x capacity bytes, keeping its bytes and the cursor position.
  [[nodiscard]] bool Grow(uint32_t m);
  State* state_;
};

}  // namespace cncfs
