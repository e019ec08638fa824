// StringArena: room for the string blocks of one loaded description, taken from the heap in large
// chunks and given back all at once. The strings a description is read into live as long as the
// model built from it, so allocating them one by one, and freeing them one by one when the model
// goes, is work for nothing. A block of an arena is never freed on its own: when its last
// reference goes it is left to the arena, which frees it with the others.
//
// While a scope is open, the short-text table makes its new blocks in the scope's arena; one load
// at a time in the process opens one.
#pragma once

#include <cstddef>

namespace cncfs {

class StringArena {
 public:
  StringArena() = default;
  StringArena(const StringArena&) = delete;
  StringArena& operator=(const StringArena&) = delete;
  // Frees every chunk: no string may hold a block of the arena any more.
  ~StringArena();

  // n bytes, aligned for a string block; null when memory for a chunk ran out.
  void* Allocate(std::size_t n);

  // The arena of the open scope; null when none is open.
  static StringArena* Active();

  // Makes arena the active one until the scope ends.
  class Scope {
   public:
    explicit Scope(StringArena* arena);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

   private:
    StringArena* previous_;
  };

 private:
  struct Chunk {
    Chunk* next;
    std::size_t size;  // bytes after the header
    std::size_t used;
  };

  Chunk* chunks_ = nullptr;  // the chunk in use first
};

}  // namespace cncfs
