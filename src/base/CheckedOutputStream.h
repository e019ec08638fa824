// An output stream that passes every write on to another one and remembers whether one of them
// fell short, for writers whose Save reports nothing.
#pragma once

#include <cstdint>

#include "ResultCode.h"
#include "Stream.h"

namespace cncfs {

class CheckedOutputStream : public OutputStream {
 public:
  explicit CheckedOutputStream(OutputStream& target) : target_(target) {}

  [[nodiscard]] bool IsOpen() const override { return target_.IsOpen(); }
  void Rewind() override { target_.Rewind(); }
  [[nodiscard]] bool IsEof() override { return target_.IsEof(); }
  void Close() override { target_.Close(); }
  [[nodiscard]] int32_t GetError() const override { return target_.GetError(); }
  [[nodiscard]] int32_t Open(const char* path) override { return target_.Open(path); }
  [[nodiscard]] int32_t Write(const void* buffer, int32_t length) override {
    const int32_t written = target_.Write(buffer, length);
    if (written != length) failed_ = true;
    return written;
  }
  [[nodiscard]] int32_t WriteFinal(const void* buffer, int32_t length, bool) override {
    return Write(buffer, length);
  }

  // True when a write fell short or the target recorded an error.
  [[nodiscard]] bool Failed() const { return failed_ || target_.GetError() != kOk; }

 private:
  OutputStream& target_;
  bool failed_ = false;
};

}  // namespace cncfs
