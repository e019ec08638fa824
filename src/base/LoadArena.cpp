#include "LoadArena.h"

#include <cstdint>

#include "Memory.h"

namespace cncfs {

namespace {

// The first chunk is small, so that a small description costs little; each further one is twice
// the size of the one before, up to kLargestChunk, and a block larger than a quarter of a regular
// chunk gets a chunk of its own. The largest regular chunk stays below the size from which the C
// runtime maps blocks of their own (128 KiB in glibc): chunks then come from its heap and go back
// there, where the next load finds them. Mapped chunks (2 MiB) made UnLoad of a 22 MB description
// 5 ms of unmapping instead of 1 ms, and its next load 20 ms slower, every page faulted in anew.
constexpr std::size_t kFirstChunk = 16 * 1024;
constexpr std::size_t kLargestChunk = 120 * 1024;
constexpr std::size_t kAlignment = alignof(void*);

LoadArena* g_active = nullptr;

std::size_t RoundUp(std::size_t n) {
  return (n + kAlignment - 1) & ~(kAlignment - 1);
}

}  // namespace

void LoadArena::Clear() {
  for (int lane = 0; lane < kLanes; ++lane) {
    while (chunks_[lane] != nullptr) {
      Chunk* next = chunks_[lane]->next;
      MemoryFree(chunks_[lane]);
      chunks_[lane] = next;
    }
    nextSize_[lane] = 0;
  }
}

void* LoadArena::AllocateInNewChunk(std::size_t n, Lane lane) {
  const std::size_t header = kChunkHeader;
  if (n > SIZE_MAX - header - kAlignment) return nullptr;
  const std::size_t bytes = RoundUp(n);
  Chunk*& chunks = chunks_[lane];
  std::size_t& nextSize = nextSize_[lane];
  Chunk* chunk = chunks;
  if (chunk == nullptr || chunk->size - chunk->used < bytes) {
    const std::size_t regular = nextSize == 0 ? kFirstChunk : nextSize;
    const bool own = bytes > regular / 4;
    const std::size_t size = own ? bytes : regular;
    auto* fresh = static_cast<Chunk*>(MemoryAllocate(header + size));
    if (fresh == nullptr) return nullptr;
    fresh->size = size;
    fresh->used = 0;
    // A chunk of its own for a large block goes behind the one in use, which keeps its room.
    if (chunk != nullptr && own) {
      fresh->next = chunk->next;
      chunk->next = fresh;
    } else {
      fresh->next = chunk;
      chunks = fresh;
      nextSize = regular < kLargestChunk ? 2 * regular : kLargestChunk;
    }
    chunk = fresh;
  }
  void* block = reinterpret_cast<char*>(chunk) + header + chunk->used;
  chunk->used += bytes;
  return block;
}

LoadArena* LoadArena::Active() {
  return g_active;
}

LoadArena::Scope::Scope(LoadArena* arena) : previous_(g_active) {
  g_active = arena;
}

LoadArena::Scope::~Scope() {
  g_active = previous_;
}

}  // namespace cncfs
