// A stream over a file on disk, read and written through the runtime's low-level descriptors.
#pragma once

#include <cstdint>

#include "Stream.h"

namespace cncfs {

class FileStream : public InputStream, public OutputStream {
 public:
  // At most this many characters of a path are stored; a longer path is never opened.
  static constexpr int kMaxPath = 259;

  // readOnly == 1: open for reading only; otherwise for reading and writing, created when missing
  // and emptied when truncate == 1. Both flags count only when exactly 1. A failed open leaves the
  // stream closed with error 3; callers test IsOpen.
  FileStream(const char* path, uint8_t readOnly, uint8_t truncate);
  ~FileStream() override;

  [[nodiscard]] bool IsOpen() const override;
  void Rewind() override;
  [[nodiscard]] bool IsEof() override;
  void Close() override;
  [[nodiscard]] int32_t GetError() const override;
  // Opens another file for reading and writing, created when missing. 3 when a file is open.
  [[nodiscard]] int32_t Open(const char* path) override;
  [[nodiscard]] int32_t Read(void* buffer, int32_t length) override;
  // The file's length in bytes; the position does not change. 0 on failure.
  [[nodiscard]] int32_t Size() override;
  // The bytes between the position and the end of the file; 0 when not open or on a seek failure.
  [[nodiscard]] uint32_t Available() override;
  [[nodiscard]] int32_t Write(const void* buffer, int32_t length) override;
  [[nodiscard]] int32_t WriteFinal(const void* buffer, int32_t length, bool wholeCopy) override;

 private:
  struct State;
  // Stores the path and opens it; false (error 3) when it fails or the path had to be cut.
  [[nodiscard]] bool OpenPath(const char* path, int mode, int permission);
  State* state_;
};

}  // namespace cncfs
