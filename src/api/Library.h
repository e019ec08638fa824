// Library: the one state of the library per process and the work of the six functions of
// cncfs.h, which are thin wrappers over it (LibraryEntry.cpp) holding the process lock around
// each call. It owns the element tree, the text ids, the drive map and the load's arena as its
// own members; LibraryState is the view of them that the listing and the queries read.
#pragma once

#include <cstdint>

#include "FsTree.h"
#include "LibraryState.h"
#include "LoadArena.h"
#include "StringMap.h"
#include "cncfs.h"

namespace cncfs {

class Library {
 public:
  Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  // The functions of cncfs.h, with their results; the caller holds the process lock.
  [[nodiscard]] unsigned char Load(const char* descriptionPath, const char* driveMapPath);
  [[nodiscard]] int SetLevel(int level);
  [[nodiscard]] int Roots(ElementInfo** records, int* count);
  [[nodiscard]] int Children(const char** id, ElementInfo** records, int* count);
  [[nodiscard]] int Release(ElementInfo** records, int count);
  [[nodiscard]] unsigned char Unload();

  LibraryState& State() { return state_; }
  // Gives back everything a load made and points the state at nothing; the level stays.
  void ReleaseLoad();

 private:
  // Points the state at the members, empty, for a new load; the tree and the text ids in the
  // arena.
  void BeginLoad();

  FsTree elements_;
  StringMap textIds_;
  StringMap drives_;
  LoadArena arena_;
  LibraryState state_;
};

// The process's library, made at the first call and never destroyed: a host may call the
// functions from its own exit-time destructors, after the library's would have run.
Library& TheLibrary();

}  // namespace cncfs
