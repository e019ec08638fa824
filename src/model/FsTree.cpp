/*
 * Adds up-directory elements to a tree and governs how elements are joined to it and destroyed.
 * Everything turns on whether the tree has an arena: with one, elements are settled before they
 * join and their storage goes with the arena; without one, each is a heap object that is deleted
 * singly.
 */
#include "FsTree.h"

#include <new>

#include "ResultCode.h"

namespace cncfs {

int32_t AddUpDirectory(FsTree& tree) {
  return AddUpDirectory(tree, nullptr);
}

int32_t AddUpDirectory(FsTree& tree, const SharedString* id) {
  return AddUpDirectory(tree, tree.GetCursor(), id);
}

int32_t AddUpDirectory(FsTree& tree, FsTree::Node* directory, const SharedString* id) {
  if (directory == nullptr || directory->GetValue() == nullptr ||
      !directory->GetValue()->IsDirectory()) {
    return kCannotOpen;
  }
  FsElement* up = id != nullptr ? NewElement<FsUpDirectory>(tree, SharedString(), *id)
                                : NewElement<FsUpDirectory>(tree, SharedString());
  if (up == nullptr) return kOutOfMemory;
  // Without its id the element would be listed as a directory of its own.
  if (up->Id().Compare(kUpDirectoryId, 0) != 0 || JoinTree(tree, up, directory) != kTreeOk) {
    // A failed join leaves the element with the caller, so it has to be discarded here.
    DiscardElement(tree, up);
    return kOutOfMemory;
  }
  return kOk;
}

// With an arena, one element serves as the child of many directories. *shared must start null; the
// first call fills it and later calls only add a node. Without an arena each directory needs its
// own element, since DestroyElements deletes the value of every node.
int32_t AddUpDirectory(FsTree& tree, FsTree::Node* directory, const SharedString* id,
                       FsElement** shared) {
  if (tree.Arena() == nullptr) return AddUpDirectory(tree, directory, id);
  if (directory == nullptr || directory->GetValue() == nullptr ||
      !directory->GetValue()->IsDirectory()) {
    return kCannotOpen;
  }
  if (*shared == nullptr) {
    FsElement* up = id != nullptr ? NewElement<FsUpDirectory>(tree, SharedString(), *id)
                                  : NewElement<FsUpDirectory>(tree, SharedString());
    if (up == nullptr) return kOutOfMemory;
    // AddChildTo below does not settle as JoinTree does, so this happens once here, before *shared
    // is set.
    if (up->Id().Compare(kUpDirectoryId, 0) != 0 || !up->Settle(tree.Arena())) {
      DiscardElement(tree, up);
      return kOutOfMemory;
    }
    *shared = up;
  }
  return tree.AddChildTo(directory, *shared) == kTreeOk ? kOk : kOutOfMemory;
}

void DiscardElement(const FsTree& tree, FsElement* element) {
  if (tree.Arena() == nullptr) {
    delete element;
  } else if (element != nullptr) {
    // An element that failed to settle may still hold heap texts, which only its destructor
    // releases.
    element->~FsElement();  // its storage stays with the arena
  }
}

// Settles before adding, so that no unsettled element enters an arena's tree. On failure the
// element remains the caller's.
int32_t JoinTree(FsTree& tree, FsElement* element) {
  if (element != nullptr && tree.Arena() != nullptr && !element->Settle(tree.Arena())) {
    return kTreeNoMemory;
  }
  return tree.AddChild(element);
}

int32_t JoinTree(FsTree& tree, FsElement* element, FsTree::Node* parent) {
  if (element != nullptr && tree.Arena() != nullptr && !element->Settle(tree.Arena())) {
    return kTreeNoMemory;
  }
  return tree.AddChildTo(parent, element);
}

void DestroyElements(FsTree& tree) {
  // The elements of an arena need no destructor (JoinTree settled them): the arena frees them.
  if (tree.Arena() == nullptr && tree.GoRoot() == kTreeOk) {
    do {
      delete tree.GetCursor()->GetValue();
      // The elements go before Clear, while the nodes still lead to them; the null keeps a node
      // from pointing at a deleted element.
      tree.GetCursor()->GetValue() = nullptr;
    } while (tree.NextPreOrder() == kTreeOk);
  }
  tree.Clear();
}

}  // namespace cncfs
