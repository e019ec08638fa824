#include "FsTree.h"

#include <new>

#include "ResultCode.h"

namespace cncfs {

int32_t AddUpDirectory(FsTree& tree) {
  const FsTree::Node* cursor = tree.GetCursor();
  if (cursor == nullptr || cursor->GetValue() == nullptr || !cursor->GetValue()->IsDirectory()) {
    return kCannotOpen;
  }
  FsElement* up = new (std::nothrow) FsUpDirectory(SharedString());
  if (up == nullptr) return kOutOfMemory;
  if (tree.AddChild(up) != kTreeOk) {
    delete up;
    return kOutOfMemory;
  }
  return kOk;
}

void DestroyElements(FsTree& tree) {
  if (tree.GoRoot() == kTreeOk) {
    do {
      delete tree.GetCursor()->GetValue();
      tree.GetCursor()->GetValue() = nullptr;
    } while (tree.NextPreOrder() == kTreeOk);
  }
  tree.Clear();
}

}  // namespace cncfs
