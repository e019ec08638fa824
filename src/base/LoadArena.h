// LoadArena: the storage of one loaded description, taken from the heap in large chunks and given
// back all at once. The elements of the model, their strings, the nodes of the element tree and
// the display names live as long as the load, so allocating them one by one, and freeing them
// one by one when the model goes, is work for nothing: at UnLoad the arena frees a few dozen
// chunks instead. Storage of an arena is never freed on its own. A string block of an arena is
// left to the arena when its last reference goes; objects of an arena whose strings all live in
// the arena (or have none) need no destructor at all (SharedString::Settle).
//
// While a scope is open, the short-text table makes its new blocks in the scope's arena; one load
// at a time in the process opens one. The counts of the string blocks of an arena change without
// atomic operations (StringBuffer.h): only one thread at a time may use an arena and its strings.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace cncfs {

class LoadArena {
 public:
  LoadArena() = default;
  LoadArena(const LoadArena&) = delete;
  LoadArena& operator=(const LoadArena&) = delete;
  // Frees every chunk: nothing may use storage of the arena any more.
  ~LoadArena() { Clear(); }
  // Frees every chunk, as the destructor does; the arena then starts again as a new one.
  void Clear();

  // The arena keeps two runs of chunks: one for texts, one for the objects a walk of the model
  // goes through (elements, tree nodes), which then lie together rather than between the texts,
  // so that a listing, element after element, touches fewer pages.
  enum Lane { kTexts, kObjects, kLanes };

  // n bytes of the lane, aligned for any object of the library (a pointer's alignment); null
  // when memory for a chunk ran out. Inline while the chunk in use has the room: a load takes
  // several blocks for each element of its description.
  void* Allocate(std::size_t n, Lane lane = kTexts) {
    Chunk* chunk = chunks_[lane];
    if (chunk != nullptr && n <= chunk->size - chunk->used) {
      const std::size_t bytes = (n + alignof(void*) - 1) & ~(alignof(void*) - 1);
      if (bytes <= chunk->size - chunk->used) {
        void* block = reinterpret_cast<char*>(chunk) + kChunkHeader + chunk->used;
        chunk->used += bytes;
        return block;
      }
    }
    return AllocateInNewChunk(n, lane);
  }
  // A T constructed in the objects' lane from args; null when memory ran out. The arena never
  // destroys it: its owner does, or knows it needs no destructor.
  template <typename T, typename... Args>
  T* New(Args&&... args) {
    static_assert(alignof(T) <= alignof(void*), "the arena aligns for pointers");
    void* storage = Allocate(sizeof(T), kObjects);
    return storage == nullptr ? nullptr : new (storage) T(std::forward<Args>(args)...);
  }

  // The arena of the open scope; null when none is open.
  static LoadArena* Active();

  // Makes arena the active one until the scope ends.
  class Scope {
   public:
    explicit Scope(LoadArena* arena);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

   private:
    LoadArena* previous_;
  };

 private:
  struct Chunk {
    Chunk* next;
    std::size_t size;  // bytes after the header
    std::size_t used;
  };
  // The bytes of a chunk's header, rounded up to the alignment of its blocks.
  static constexpr std::size_t kChunkHeader =
      (sizeof(Chunk) + alignof(void*) - 1) & ~(alignof(void*) - 1);

  // Allocate, when the chunk in use lacks the room.
  void* AllocateInNewChunk(std::size_t n, Lane lane);

  Chunk* chunks_[kLanes] = {};         // of each lane, the chunk in use first
  std::size_t nextSize_[kLanes] = {};  // the size of the lane's next regular chunk; 0 at first
};

}  // namespace cncfs
