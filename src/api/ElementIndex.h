// The id index of an element tree: a hash table that answers in one probe what FindElementById
// answers by walking the tree, so that a query for an element's children costs those children
// and not the whole tree.
#pragma once

#include <cstdint>

#include "FsTree.h"
#include "LoadArena.h"

namespace cncfs {

class ElementIndex {
 public:
  // The index of the elements below the tree's root, or null when the tree has no root or memory
  // ran out. The tree must not change while the index is in use. With an arena the index is one
  // block of it and goes back with the arena (Destroy then frees nothing), otherwise one block
  // of the heap.
  static ElementIndex* Build(const FsTree& tree, LoadArena* arena = nullptr);
  // Frees an index of the heap; null and an index of an arena are allowed.
  static void Destroy(ElementIndex* index);

  ElementIndex(const ElementIndex&) = delete;
  ElementIndex& operator=(const ElementIndex&) = delete;

  // The node FindElementById finds from the root's first child: the first in its pre-order whose
  // element has exactly this id. Null for a null id or no match.
  FsTree::Node* Find(const char* id) const;
  // Starts bringing the slot where a Find of an id whose TextHash is hash begins into the
  // processor's cache. A listing does so for the directories it lists, which a caller mostly
  // asks for next. Changes nothing.
  void Prefetch(uint32_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }
  // True when the index was built for this tree as it is now (same tree, same node count).
  [[nodiscard]] bool Indexes(const FsTree& tree) const;

 private:
  struct Slot {
    FsTree::Node* node;  // null for a free slot
    uint32_t hash;
  };

  ElementIndex() = default;
  ~ElementIndex() = default;
  // Enters node under id, whose hash is hash, unless an earlier node has that id.
  void Enter(FsTree::Node* node, const char* id, uint32_t hash);

  const FsTree* tree_ = nullptr;
  uint32_t nodeCount_ = 0;
  uint32_t mask_ = 0;  // slot count - 1; the slot count is a power of two
  bool inArena_ = false;
  Slot* slots_ = nullptr;  // in the index's own block, behind it
};

}  // namespace cncfs
