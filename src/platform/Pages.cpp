#include "Pages.h"

#include <cstdint>

#if defined(__linux__)
#  include <sys/mman.h>
#endif

namespace cncfs::platform {

void AdviseLargePages(void* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Smaller blocks would gain no large page.
  constexpr std::uintptr_t kLargePage = std::uintptr_t{1} << 21;
  if (block == nullptr || bytes < 2 * kLargePage) return;
  constexpr std::uintptr_t kPage = 4096;
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t start = (at + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (at + bytes) & ~(kPage - 1);
  // Advice the system does not take leaves the pages as they are.
  if (end > start) {
    static_cast<void>(madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE));
  }
#else
  static_cast<void>(block);
  static_cast<void>(bytes);
#endif
}

}  // namespace cncfs::platform
