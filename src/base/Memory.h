// The one allocation seam of the library: every block it allocates comes from MemoryAllocate and
// goes back through MemoryFree, which are the C runtime's malloc and free. Tests can make
// allocations fail and count the blocks that are live.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cncfs {

// malloc(size); null when memory ran out or an injected failure is due.
void* MemoryAllocate(std::size_t size);
// free(block); null is allowed.
void MemoryFree(void* block);

// Asks the system to back the whole pages of the bytes at block with large pages where it can:
// for the large hash tables of a load, which their builds and lookups reach at random, so that
// with small pages nearly each reach misses the address translation cache as well as the data
// caches. Changes no byte; advice the system does not take leaves the pages as they are.
void AdviseLargePages(void* block, std::size_t bytes);

// Size arithmetic on values that input can drive. Each returns false, leaving *result alone, when
// the exact result does not fit in 32 bits.
[[nodiscard]] bool CheckedAdd(uint32_t a, uint32_t b, uint32_t* result);
[[nodiscard]] bool CheckedMultiply(uint32_t a, uint32_t b, uint32_t* result);

// Fault injection for tests.
namespace memory_faults {
// Lets `count` more allocations succeed, then fails every one until Disable.
void FailAfter(long count);
void Disable();
// True when an allocation failed by injection since the last FailAfter.
[[nodiscard]] bool Fired();
// Blocks allocated and not yet freed.
long LiveBlocks();
}  // namespace memory_faults

}  // namespace cncfs
