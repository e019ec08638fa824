// FsTree: the element tree. Its nodes point to elements they do not own; whoever owns the tree
// destroys the elements.
#pragma once

#include "FsElement.h"
#include "Tree.h"

namespace cncfs {

class FsTree : public Tree<FsElement*> {};

// Adds an up-directory element as the last child of the cursor node; the cursor does not move.
// 0, or -1502 when the tree has no cursor or the cursor's element is not a directory; -2 when the
// element cannot be allocated or added.
int32_t AddUpDirectory(FsTree& tree);
// AddUpDirectory for an element that shares id (which must be "{KvDirUp}"; an empty one, as
// after a failed allocation, is refused as a missing id is), or makes its own when id is null.
int32_t AddUpDirectory(FsTree& tree, const SharedString* id);

// Destroys every element of the tree and then the nodes, without recursion.
void DestroyElements(FsTree& tree);

}  // namespace cncfs
