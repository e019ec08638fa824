// Advice to the system about the pages of memory the library holds.
#pragma once

#include <cstddef>

namespace cncfs::platform {

// Asks for the whole pages of the bytes at block to be backed by large pages, where the system
// offers them on request (Linux's transparent huge pages in "madvise" mode); blocks too small to
// hold one large page are left alone. Changes no byte; elsewhere it does nothing.
void AdviseLargePages(void* block, std::size_t bytes);

}  // namespace cncfs::platform
