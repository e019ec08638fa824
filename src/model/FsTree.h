// FsTree: the element tree. Its nodes point to elements they do not own; whoever owns the tree
// destroys the elements. A tree that uses an arena (Tree::UseArena) holds elements of that arena
// only, with their texts settled there (JoinTree): neither its nodes nor its elements then need
// a destructor, and the arena frees them all together.
#pragma once

#include <new>
#include <utility>

#include "FsElement.h"
#include "LoadArena.h"
#include "Tree.h"

namespace cncfs {

class FsTree : public Tree<FsElement*> {};

// A new element of kind Kind, constructed from args, for tree: in the tree's arena when it has
// one, otherwise on the heap. Null when memory ran out. An element that does not join the tree
// goes back through DiscardElement.
template <typename Kind, typename... Args>
Kind* NewElement(const FsTree& tree, Args&&... args) {
  LoadArena* arena = tree.Arena();
  if (arena != nullptr) return arena->New<Kind>(std::forward<Args>(args)...);
  return new (std::nothrow) Kind(std::forward<Args>(args)...);
}
// Destroys an element NewElement made for tree that is not in the tree.
void DiscardElement(const FsTree& tree, FsElement* element);
// Settles the element's texts in the tree's arena, when it has one, and adds the element as the
// last child of the cursor node (Tree::AddChild). kTreeOk, or kTreeNoMemory when memory ran out
// (the element is then not in the tree, and the caller discards it), or AddChild's other codes.
[[nodiscard]] int32_t JoinTree(FsTree& tree, FsElement* element);
// JoinTree below parent instead of the cursor node; the cursor does not move.
[[nodiscard]] int32_t JoinTree(FsTree& tree, FsElement* element, FsTree::Node* parent);

// Adds an up-directory element as the last child of the cursor node; the cursor does not move.
// 0, or kCannotOpen when the tree has no cursor or the cursor's element is not a directory;
// kOutOfMemory when the element cannot be allocated or added.
[[nodiscard]] int32_t AddUpDirectory(FsTree& tree);
// AddUpDirectory for an element that shares id (which must be "{KvDirUp}"; an empty one, as
// after a failed allocation, is refused as a missing id is), or makes its own when id is null.
[[nodiscard]] int32_t AddUpDirectory(FsTree& tree, const SharedString* id);
// AddUpDirectory below directory, a node of the tree, instead of the cursor node; the cursor
// does not move.
[[nodiscard]] int32_t AddUpDirectory(FsTree& tree, FsTree::Node* directory, const SharedString* id);
// AddUpDirectory below directory with one element for many directories: the elements of an
// arena tree have no destructor and nothing changes an up-directory element after it is made, so
// a node of each directory may point to the same one. The first call, with *shared null, makes
// it (sharing id) and keeps it in *shared; later calls add a node for it. A tree without arena
// gets an element of its own for each, as AddUpDirectory gives, and *shared stays null.
[[nodiscard]] int32_t AddUpDirectory(FsTree& tree, FsTree::Node* directory, const SharedString* id,
                                     FsElement** shared);

// Destroys every element of the tree and then the nodes, without recursion.
void DestroyElements(FsTree& tree);

}  // namespace cncfs
