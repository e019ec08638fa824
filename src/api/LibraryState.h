// The library's one state per process, as the listing and the queries read it: the element tree
// with its elements, the two maps, the current access level, the id index of the tree, the
// logical paths listed and the load's arena. The library object (Library.h) owns them and points
// the state at them while a description is loaded.
#pragma once

#include <cstdint>

#include "ElementIndex.h"
#include "FsTree.h"
#include "LoadArena.h"
#include "LogicalPathCache.h"
#include "StringMap.h"

namespace cncfs {

struct LibraryState {
  FsTree* elements;      // null while nothing is loaded
  StringMap* textIdMap;  // element id -> text id
  StringMap* driveMap;   // drive key -> controller path
  int32_t accessLevel;   // elements below this level are hidden
  // The id index of the elements, built by the first lookup after a load; null until then.
  ElementIndex* elementIndex = nullptr;
  // The logical paths of the directories listed since the load; null until the first.
  LogicalPathCache* logicalPaths = nullptr;
  // The storage of the load: the element tree's nodes, the elements, the strings the description
  // was read into and the text ids; freed after everything else, all at once.
  LoadArena* arena = nullptr;
};

// The process's state: nothing loaded and access level 3 at first.
LibraryState& State();

// Destroys the elements, the tree, both maps, the id index and the logical paths, then the
// load's arena, and clears the pointers; the access level stays.
void ReleaseState();

// An element is visible when its level is at least the current one, compared as signed numbers.
[[nodiscard]] bool IsVisible(const FsElement& element);

}  // namespace cncfs
