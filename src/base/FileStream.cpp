// File streams on the runtime's low-level descriptors.
#include "FileStream.h"

#include <cstring>

#include "FileIo.h"
#include "Memory.h"
#include "ResultCode.h"

namespace cncfs {

struct FileStream::State {
  char path[kMaxPath + 1];
  int32_t descriptor;
  int32_t lastError;
};

FileStream::FileStream(const char* path, uint8_t readOnly, uint8_t truncate)
    : state_(static_cast<State*>(MemoryAllocate(sizeof(State)))) {
  if (state_ == nullptr) return;
  state_->path[0] = '\0';
  state_->descriptor = -1;
  state_->lastError = kOk;
  if (readOnly == 1) {
    // An open that fails is recorded in the state: IsOpen and GetError tell it.
    static_cast<void>(OpenPath(path, platform::kOpenReadOnly, platform::kPermitRead));
  } else {
    int mode = platform::kOpenReadWrite | platform::kOpenCreate;
    if (truncate == 1) mode |= platform::kOpenTruncate;
    static_cast<void>(OpenPath(path, mode, platform::kPermitRead | platform::kPermitWrite));
  }
}

FileStream::~FileStream() {
  Close();
  MemoryFree(state_);
}

bool FileStream::OpenPath(const char* path, int mode, int permission) {
  if (path == nullptr) path = "";
  // A cut path names another file than the caller meant, so it is stored but not opened.
  const void* end = std::memchr(path, '\0', kMaxPath + 1);
  const bool cut = end == nullptr;
  const std::size_t kept = cut ? kMaxPath : static_cast<const char*>(end) - path;
  std::memcpy(state_->path, path, kept);
  state_->path[kept] = '\0';
  state_->descriptor = cut ? -1 : platform::FileOpen(state_->path, mode, permission);
  if (state_->descriptor < 0) {
    state_->descriptor = -1;
    state_->lastError = kStreamOpenFailed;
    return false;
  }
  return true;
}

// Any descriptor of 0 or more is a file: a process without standard input gets 0 for the first
// file it opens.
bool FileStream::IsOpen() const {
  return state_ != nullptr && state_->descriptor >= 0;
}

void FileStream::Rewind() {
  if (!IsOpen()) return;
  if (platform::FileSeek(state_->descriptor, 0, platform::kSeekStart) < 0) {
    state_->lastError = kStreamSeekFailed;
  }
}

namespace {

// The position and the length of the file, found by seeking to the end and back. False when a
// seek fails.
bool Measure(int descriptor, int64_t* current, int64_t* end) {
  *current = platform::FileSeek(descriptor, 0, platform::kSeekCurrent);
  *end = *current < 0 ? -1 : platform::FileSeek(descriptor, 0, platform::kSeekEnd);
  return *end >= 0 && platform::FileSeek(descriptor, *current, platform::kSeekStart) >= 0;
}

}  // namespace

bool FileStream::IsEof() {
  if (!IsOpen()) return true;
  int64_t current = 0;
  int64_t end = 0;
  if (!Measure(state_->descriptor, &current, &end)) {
    state_->lastError = kStreamSeekFailed;
    return false;
  }
  return current == end;
}

void FileStream::Close() {
  if (!IsOpen()) return;
  // A stream's Close has no result: a failed write is seen by Write, and a descriptor that cannot
  // be closed is given up either way.
  static_cast<void>(platform::FileClose(state_->descriptor));
  state_->descriptor = -1;
}

int32_t FileStream::GetError() const {
  return state_ == nullptr ? kStreamNoState : state_->lastError;
}

int32_t FileStream::Open(const char* path) {
  if (state_ == nullptr) return 1;
  if (state_->descriptor != -1) return kStreamOpenFailed;
  if (!OpenPath(path, platform::kOpenReadWrite | platform::kOpenCreate,
                platform::kPermitRead | platform::kPermitWrite)) {
    return kStreamOpenFailed;
  }
  return kOk;
}

int32_t FileStream::Read(void* buffer, int32_t length) {
  if (!IsOpen()) return 0;
  const int32_t n = platform::FileRead(state_->descriptor, buffer,
                                       length < 0 ? 0u : static_cast<uint32_t>(length));
  if (n < 0) {
    state_->lastError = kStreamReadFailed;
    return -1;
  }
  return n;
}

int32_t FileStream::Size() {
  if (!IsOpen()) return 0;
  int64_t current = 0;
  int64_t end = 0;
  // A length that does not fit the 32-bit result is reported as a failure, not cut.
  if (!Measure(state_->descriptor, &current, &end) || end > INT32_MAX) {
    state_->lastError = kStreamSeekFailed;
    return 0;
  }
  return static_cast<int32_t>(end);
}

uint32_t FileStream::Available() {
  if (!IsOpen()) return 0;
  int64_t current = 0;
  int64_t end = 0;
  if (!Measure(state_->descriptor, &current, &end) || end < current) return 0;
  return end - current > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(end - current);
}

int32_t FileStream::Write(const void* buffer, int32_t length) {
  if (!IsOpen()) return 0;
  const int32_t n = platform::FileWrite(state_->descriptor, buffer,
                                        length < 0 ? 0u : static_cast<uint32_t>(length));
  if (n < 0) {
    state_->lastError = kStreamWriteFailed;
    return -1;
  }
  return n;
}

int32_t FileStream::WriteFinal(const void* buffer, int32_t length, bool /*wholeCopy*/) {
  return Write(buffer, length);
}

}  // namespace cncfs
