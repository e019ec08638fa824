// Low-level file I/O: the Windows runtime's descriptor functions, or their POSIX counterparts.
#include "FileIo.h"

#ifdef _WIN32
#  include <fcntl.h>
#  include <io.h>
#  include <sys/stat.h>
#else
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>
#  include <cerrno>
#endif

namespace cncfs::platform {

#ifdef _WIN32

int FileOpen(const char* path, int mode, int permission) {
  // Binary, and not inherited by child processes, as the descriptors of the Linux side.
  int flags = _O_BINARY | _O_NOINHERIT | ((mode & kOpenReadWrite) ? _O_RDWR : _O_RDONLY);
  if (mode & kOpenCreate) flags |= _O_CREAT;
  if (mode & kOpenTruncate) flags |= _O_TRUNC;
  int pmode = 0;
  if (permission & kPermitRead) pmode |= _S_IREAD;
  if (permission & kPermitWrite) pmode |= _S_IWRITE;
  return _open(path, flags, pmode);
}

int32_t FileRead(int descriptor, void* buffer, uint32_t length) {
  return _read(descriptor, buffer, length);
}

int32_t FileWrite(int descriptor, const void* buffer, uint32_t length) {
  return _write(descriptor, buffer, length);
}

int64_t FileSeek(int descriptor, int64_t offset, SeekOrigin origin) {
  return _lseeki64(descriptor, offset, origin);
}

int FileClose(int descriptor) {
  return _close(descriptor);
}

#else

int FileOpen(const char* path, int mode, int permission) {
  int flags = O_CLOEXEC | ((mode & kOpenReadWrite) ? O_RDWR : O_RDONLY);
  if (mode & kOpenCreate) flags |= O_CREAT;
  if (mode & kOpenTruncate) flags |= O_TRUNC;
  // The permission applies to everyone, as on a system without owners; the umask narrows it.
  mode_t pmode = 0;
  if (permission & kPermitRead) pmode |= S_IRUSR | S_IRGRP | S_IROTH;
  if (permission & kPermitWrite) pmode |= S_IWUSR | S_IWGRP | S_IWOTH;
  int descriptor;
  do {
    descriptor = ::open(path, flags, pmode);
  } while (descriptor < 0 && errno == EINTR);
  // A directory opens for reading here but is no file to read; refuse it as Windows does.
  struct stat status;
  if (descriptor >= 0 && (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode))) {
    ::close(descriptor);
    errno = EISDIR;
    return -1;
  }
  return descriptor;
}

int32_t FileRead(int descriptor, void* buffer, uint32_t length) {
  if (length > INT32_MAX) length = INT32_MAX;
  ssize_t n;
  do {
    n = ::read(descriptor, buffer, length);
  } while (n < 0 && errno == EINTR);
  return static_cast<int32_t>(n);
}

int32_t FileWrite(int descriptor, const void* buffer, uint32_t length) {
  if (length > INT32_MAX) length = INT32_MAX;
  ssize_t n;
  do {
    n = ::write(descriptor, buffer, length);
  } while (n < 0 && errno == EINTR);
  return static_cast<int32_t>(n);
}

int64_t FileSeek(int descriptor, int64_t offset, SeekOrigin origin) {
  const int whence = origin == kSeekStart ? SEEK_SET : origin == kSeekCurrent ? SEEK_CUR : SEEK_END;
  return static_cast<int64_t>(::lseek(descriptor, static_cast<off_t>(offset), whence));
}

int FileClose(int descriptor) {
  return ::close(descriptor);
}

#endif

}  // namespace cncfs::platform
