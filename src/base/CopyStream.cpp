// CopyStream: block-wise copy from an input stream to an output stream.
#include "CopyStream.h"

#include "Memory.h"
#include "ResultCode.h"

namespace cncfs {

namespace {
constexpr uint32_t kBlockSize = 384;
}

int32_t CopyStream(InputStream& source, OutputStream& destination, uint32_t limit) {
  auto* buffer = static_cast<unsigned char*>(MemoryAllocate(kBlockSize));
  if (buffer == nullptr) return kOutOfMemory;
  uint32_t remaining = limit == 0 ? kBlockSize : limit;
  if (!source.IsEof()) {
    uint32_t blocks = 0;
    while (remaining > 0) {
      ++blocks;
      const int32_t n = source.Read(
          buffer, static_cast<int32_t>(remaining < kBlockSize ? remaining : kBlockSize));
      if (n <= 0 || source.GetError() != kOk) break;
      // A failed write shows in the destination's GetError, which the result reports.
      if (source.IsEof()) {
        static_cast<void>(destination.WriteFinal(buffer, n, blocks == 1));
      } else {
        static_cast<void>(destination.Write(buffer, n));
      }
      if (source.GetError() != kOk || source.IsEof()) break;
      remaining = limit == 0 ? kBlockSize : remaining - static_cast<uint32_t>(n);
    }
  }
  MemoryFree(buffer);
  if (source.GetError() != kOk) return source.GetError();
  return destination.GetError();
}

}  // namespace cncfs
