#include "StringArena.h"

#include <cstdint>

#include "Memory.h"

namespace cncfs {

namespace {

// Most blocks are a few dozen bytes: a chunk holds a thousand and more of them, and a block
// larger than a quarter chunk gets a chunk of its own.
constexpr std::size_t kChunkBytes = 64 * 1024;
// String blocks hold counts and a pointer: a pointer's alignment is all they need.
constexpr std::size_t kAlignment = alignof(void*);

StringArena* g_active = nullptr;

std::size_t RoundUp(std::size_t n) {
  return (n + kAlignment - 1) & ~(kAlignment - 1);
}

}  // namespace

StringArena::~StringArena() {
  while (chunks_ != nullptr) {
    Chunk* next = chunks_->next;
    MemoryFree(chunks_);
    chunks_ = next;
  }
}

void* StringArena::Allocate(std::size_t n) {
  const std::size_t header = RoundUp(sizeof(Chunk));
  if (n > SIZE_MAX - header - kAlignment) return nullptr;
  const std::size_t bytes = RoundUp(n);
  Chunk* chunk = chunks_;
  if (chunk == nullptr || chunk->size - chunk->used < bytes) {
    const std::size_t size = bytes > kChunkBytes / 4 ? bytes : kChunkBytes;
    auto* fresh = static_cast<Chunk*>(MemoryAllocate(header + size));
    if (fresh == nullptr) return nullptr;
    fresh->size = size;
    fresh->used = 0;
    // A chunk of its own for a large block goes behind the one in use, which keeps its room.
    if (chunk != nullptr && size != kChunkBytes) {
      fresh->next = chunk->next;
      chunk->next = fresh;
    } else {
      fresh->next = chunk;
      chunks_ = fresh;
    }
    chunk = fresh;
  }
  void* block = reinterpret_cast<char*>(chunk) + header + chunk->used;
  chunk->used += bytes;
  return block;
}

StringArena* StringArena::Active() {
  return g_active;
}

StringArena::Scope::Scope(StringArena* arena) : previous_(g_active) {
  g_active = arena;
}

StringArena::Scope::~Scope() {
  g_active = previous_;
}

}  // namespace cncfs
