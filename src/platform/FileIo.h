// Low-level file I/O on integer descriptors, as the C runtime offers it: open with mode flags and
// a permission, read, write, seek and close. Files are always opened in binary mode.
#pragma once

#include <cstdint>

namespace cncfs::platform {

enum OpenMode : int {
  kOpenReadOnly = 0x1,
  kOpenReadWrite = 0x2,
  kOpenCreate = 0x4,    // create the file when it is missing
  kOpenTruncate = 0x8,  // empty the file
};

// Permission of a file that the open creates.
enum Permission : int {
  kPermitRead = 0x1,
  kPermitWrite = 0x2,
};

enum SeekOrigin : int { kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// Returns a descriptor (0 or greater) or -1.
[[nodiscard]] int FileOpen(const char* path, int mode, int permission);
// Returns the bytes transferred (0 at end of file) or -1. Interrupted calls are restarted.
[[nodiscard]] int32_t FileRead(int descriptor, void* buffer, uint32_t length);
[[nodiscard]] int32_t FileWrite(int descriptor, const void* buffer, uint32_t length);
// Returns the new offset from the start of the file, or -1.
[[nodiscard]] int64_t FileSeek(int descriptor, int64_t offset, SeekOrigin origin);
[[nodiscard]] int FileClose(int descriptor);

}  // namespace cncfs::platform
