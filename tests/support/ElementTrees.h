// Element trees built by hand in tests, shaped as the model builder shapes them.
#pragma once

#include "FsElement.h"
#include "FsTree.h"

namespace cncfs::test {

// Adds element with id "{name}" and the given access level to tree as the last child of parent
// (as the root when parent is null); a directory gets its up-directory element first, as the
// model builder gives it. The new node.
inline FsTree::Node* AddElement(FsTree& tree, FsTree::Node* parent, FsElement* element,
                                const char* name, int level = 7) {
  static_cast<void>(element->SetId(name));
  element->SetAccessLevel(level);
  if (parent == nullptr) {
    EXPECT_EQ(tree.AddSibling(element), kTreeOk);
    return tree.Root();
  }
  EXPECT_EQ(tree.SetCursor(parent), kTreeOk);
  EXPECT_EQ(tree.AddChild(element), kTreeOk);
  EXPECT_EQ(tree.GoFirstChild(), kTreeOk);
  EXPECT_EQ(tree.GoLastSibling(), kTreeOk);
  if (element->IsDirectory()) static_cast<void>(AddUpDirectory(tree));
  return tree.GetCursor();
}

}  // namespace cncfs::test
