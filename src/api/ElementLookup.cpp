#include "ElementLookup.h"

namespace cncfs {

FsTree::Node* FindElementById(FsTree* tree, const char* id) {
  if (tree == nullptr || id == nullptr || tree->GoFirstSibling() != kTreeOk) return nullptr;
  FsTree::Node* const first = tree->GetCursor();
  const FsTree::Node* const top = FsTree::ParentOf(first);
  FsTree::Node* node = first;
  while (node != nullptr) {
    const FsElement* element = node->GetValue();
    if (element != nullptr && element->GetId().Compare(kUpDirectoryId, 0) != 0) {
      if (element->GetId().Compare(id, 0) == 0) {
        static_cast<void>(tree->SetCursor(node));  // a node of the tree
        return node;
      }
      if (element->IsDirectory() && node->FirstChild() != nullptr) {
        node = node->FirstChild();
        continue;
      }
    }
    // On to the next node in pre-order, without leaving the list the search started in.
    while (node->NextSibling() == nullptr) {
      node = node->Parent();
      if (node == top || node == nullptr) return nullptr;
    }
    node = node->NextSibling();
  }
  return nullptr;
}

}  // namespace cncfs
