// The logical paths of directories whose children have been listed, cut to what a record holds,
// so that listing the children of a directory deep in the tree costs those children rather than a
// walk to the top for every directory on the way down. The text ids a path is made of are only
// ever added to (an id the map lacks gets the empty text id), so a path once made stays right
// until the next load.
#pragma once

#include <cstdint>

#include "FsTree.h"

namespace cncfs {

class LogicalPathCache {
 public:
  // An empty cache; null when memory ran out.
  static LogicalPathCache* Create();
  // Frees the cache; null is allowed.
  static void Destroy(LogicalPathCache* cache);

  LogicalPathCache(const LogicalPathCache&) = delete;
  LogicalPathCache& operator=(const LogicalPathCache&) = delete;

  // The path kept for node, with its length in *length; null when none is kept.
  const char* Find(const FsTree::Node* node, uint32_t* length) const;
  // Starts bringing the slot where Find(node) begins into the processor's cache. Changes nothing.
  void Prefetch(const FsTree::Node* node) const;
  // Keeps the length bytes of text as node's path, unless node has one already. A text that is a
  // kept path itself (a path already cut, which every deeper path repeats) is shared rather than
  // copied. False, keeping nothing, when memory ran out.
  [[nodiscard]] bool Keep(const FsTree::Node* node, const char* text, uint32_t length,
                          bool textIsKept);

 private:
  struct Slot {
    const FsTree::Node* node;  // null for a free slot
    const char* text;
    uint32_t length;
    bool owned;  // text is this slot's own copy
  };

  LogicalPathCache() = default;
  ~LogicalPathCache();
  [[nodiscard]] bool Grow();

  Slot* slots_ = nullptr;
  uint32_t mask_ = 0;  // slot count - 1; the slot count is a power of two, 0 without slots
  uint32_t used_ = 0;
};

}  // namespace cncfs
