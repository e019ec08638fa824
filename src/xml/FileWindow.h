// FileWindow: a description file as its readers read it, the text form's parser and the binary
// form's reader alike.
#pragma once

#include <cstdint>
#include <cstring>

#include "FileStream.h"
#include "Memory.h"
#include "ResultCode.h"
#include "Stream.h"

namespace cncfs {

// A description file as its reader reads it: the bytes the file held when its size was taken,
// read through a window (64 KB unless its reader asks for another size) that one read refills,
// so that the whole file is never in memory at once. Bytes a shrinking file no longer delivers
// read as zeros, which end a text; a failed read ends the file too, and GetError then reports it.
// With checksum framing (the binary form) each Read first steps over the 4 checksum bytes in front
// of its block, without checking them, when at least 4 remain.
class FileWindow final : public InputStream {
 public:
  static constexpr uint32_t kWindow = 64 * 1024;

  FileWindow(FileStream& file, uint32_t size, bool framed, uint32_t window = kWindow)
      : file_(file),
        size_(size),
        room_(size < window ? size : window),
        framing_(framed ? 4 : 0),
        window_(static_cast<char*>(MemoryAllocate(room_ == 0 ? 0 : room_ + 1))),
        left_(size),
        open_(window_ != nullptr && file.IsOpen()) {}
  ~FileWindow() override { MemoryFree(window_); }

  [[nodiscard]] bool IsOpen() const override { return open_; }
  void Rewind() override {
    file_.Rewind();
    begin_ = end_ = 0;
    left_ = size_;
  }
  [[nodiscard]] bool IsEof() override { return Available() == 0; }
  void Close() override {}
  [[nodiscard]] int32_t GetError() const override { return error_; }
  [[nodiscard]] int32_t Open(const char*) override { return kStreamOpenFailed; }
  [[nodiscard]] int32_t Read(void* buffer, int32_t length) override {
    if (!open_) return 0;
    const uint32_t wanted = length > 0 ? static_cast<uint32_t>(length) : 0;
    // Most blocks lie in the window whole, checksum bytes included.
    if (end_ - begin_ >= framing_ + wanted) {
      // The binary form reads its integers four bytes at a time: a copy of known size for them.
      if (wanted == 4) {
        std::memcpy(buffer, window_ + begin_ + framing_, 4);
      } else if (wanted != 0) {
        std::memcpy(buffer, window_ + begin_ + framing_, wanted);
      }
      begin_ += framing_ + wanted;
      return static_cast<int32_t>(wanted);
    }
    if (framing_ != 0 && Available() >= framing_) Copy(nullptr, framing_);
    return static_cast<int32_t>(Copy(static_cast<char*>(buffer), wanted));
  }
  // The text form is scanned in the window itself; the binary form reads its blocks whole.
  [[nodiscard]] bool CanReadInPlace() const override { return open_ && framing_ == 0; }
  [[nodiscard]] int32_t ReadInPlace(const unsigned char** bytes) override;
  [[nodiscard]] int32_t Size() override { return static_cast<int32_t>(size_); }
  // The bytes in the window from the next one on, and how many they are; Skip consumes them.
  const char* Peek(uint32_t* count) const {
    *count = open_ ? end_ - begin_ : 0;
    return window_ + begin_;
  }
  void Skip(uint32_t count) { begin_ += count; }
  uint32_t Available() override { return end_ - begin_ + left_; }

 private:
  // Moves up to wanted bytes out of the window into out (nowhere when out is null), refilling it
  // as needed; the number moved.
  uint32_t Copy(char* out, uint32_t wanted);
  // Reads the next part of the file into the window; false at its end.
  [[nodiscard]] bool Fill();

  FileStream& file_;
  const uint32_t size_;
  const uint32_t room_;     // bytes of the file the window holds at most; a byte 0 follows them
  const uint32_t framing_;  // checksum bytes in front of each block read
  char* const window_;
  uint32_t begin_ = 0;
  uint32_t end_ = 0;
  uint32_t left_;  // bytes of the file not yet in the window
  const bool open_;
  int32_t error_ = kOk;
};

}  // namespace cncfs
