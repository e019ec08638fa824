// Copies one stream into another through a small heap buffer.
#pragma once

#include <cstdint>

#include "Stream.h"

namespace cncfs {

// Copies at most limit bytes of source into destination, or everything up to the source's end
// when limit is 0, in blocks of up to 384 bytes; the last block goes through WriteFinal. Returns 0,
// the source's error, the destination's error (in that order), or kOutOfMemory when the buffer
// could not be allocated. A failing write does not stop the copy; it shows in the destination's
// error.
[[nodiscard]] int32_t CopyStream(InputStream& source, OutputStream& destination, uint32_t limit);

}  // namespace cncfs
