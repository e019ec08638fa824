/*
 * Moves a file's bytes through one reused buffer: Copy and ReadInPlace consume from begin_ up to
 * end_ and call Fill once the two meet.
 */
#include "FileWindow.h"

namespace cncfs {

uint32_t FileWindow::Copy(char* out, uint32_t wanted) {
  uint32_t got = 0;
  while (got < wanted && (begin_ < end_ || Fill())) {
    uint32_t n = end_ - begin_;
    if (n > wanted - got) n = wanted - got;
    if (out != nullptr) std::memcpy(out + got, window_ + begin_, n);
    begin_ += n;
    got += n;
  }
  return got;
}

// The pointer handed out stays good only until the next Fill, which overwrites the window from its
// start.
int32_t FileWindow::ReadInPlace(const unsigned char** bytes) {
  *bytes = reinterpret_cast<const unsigned char*>(window_);
  if (!CanReadInPlace() || (begin_ == end_ && !Fill())) return 0;
  *bytes += begin_;
  const uint32_t n = end_ - begin_;
  begin_ = end_;
  return static_cast<int32_t>(n);
}

bool FileWindow::Fill() {
  if (left_ == 0 || error_ != kOk) return false;
  const uint32_t n = left_ < room_ ? left_ : room_;
  uint32_t got = 0;
  while (got < n) {
    const int32_t read = file_.Read(window_ + got, static_cast<int32_t>(n - got));
    if (read < 0) {
      error_ = kStreamReadFailed;
      left_ = 0;
      return false;
    }
    if (read == 0) break;
    got += static_cast<uint32_t>(read);
  }
  // With n = 100 and 60 bytes delivered, bytes 60 to 99 become zeros, so end_ and left_ still add
  // up to the size taken at the start.
  if (got < n) std::memset(window_ + got, 0, n - got);
  window_[n] = '\0';  // after the bytes read in place, for scans that stop at it
  begin_ = 0;
  end_ = n;
  left_ -= n;
  return true;
}

}  // namespace cncfs
