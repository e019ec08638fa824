/*
 * Adds up-directory elements to the tree and takes the whole tree down. The nodes hold bare
 * pointers, so an element the tree did not accept is deleted at once, and DestroyElements deletes
 * the values before the nodes go.
 */
#include "FsTree.h"

#include <new>

#include "ResultCode.h"

namespace cncfs {

int32_t AddUpDirectory(FsTree& tree) {
  return AddUpDirectory(tree, nullptr);
}

int32_t AddUpDirectory(FsTree& tree, const SharedString* id) {
  const FsTree::Node* cursor = tree.GetCursor();
  if (cursor == nullptr || cursor->GetValue() == nullptr || !cursor->GetValue()->IsDirectory()) {
    return kCannotOpen;
  }
  FsElement* up = id != nullptr ? new (std::nothrow) FsUpDirectory(SharedString(), *id)
                                : new (std::nothrow) FsUpDirectory(SharedString());
  if (up == nullptr) return kOutOfMemory;
  // Without its id the element would be listed as a directory of its own.
  if (up->GetId().Compare(kUpDirectoryId, 0) != 0 || tree.AddChild(up) != kTreeOk) {
    delete up;
    return kOutOfMemory;
  }
  return kOk;
}

void DestroyElements(FsTree& tree) {
  if (tree.GoRoot() == kTreeOk) {
    do {
      delete tree.GetCursor()->GetValue();
      // The node outlives its element until Clear, since NextPreOrder still needs it to move on.
      tree.GetCursor()->GetValue() = nullptr;
    } while (tree.NextPreOrder() == kTreeOk);
  }
  tree.Clear();
}

}  // namespace cncfs
