/*
 * Wraps the few stream and file calls that differ between Windows and POSIX, choosing the variant
 * at compile time; outside Windows the two binary-mode functions do nothing.
 */
#include "common/StandardStreams.h"

#include <cstdio>

#include <fcntl.h>

#ifdef _WIN32
#  include <io.h>
#  include <sys/stat.h>
#else
#  include <unistd.h>
#endif

namespace cncfs::tool {

void SetBinaryStandardInput() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
#endif
}

void SetBinaryStandardOutput() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

bool StandardInputIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdin)) != 0;
#else
  return isatty(STDIN_FILENO) != 0;
#endif
}

std::FILE* CreateNewFile(const std::string& path) {
#ifdef _WIN32
  const int descriptor =
      _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  return descriptor < 0 ? nullptr : _fdopen(descriptor, "wb");
#else
  // O_EXCL together with O_CREAT makes an existing name fail with EEXIST instead of being opened
  // or emptied.
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  return descriptor < 0 ? nullptr : fdopen(descriptor, "wb");
#endif
}

}  // namespace cncfs::tool
