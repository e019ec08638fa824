// Finding an element of the element tree by its id.
#pragma once

#include "FsTree.h"

namespace cncfs {

// The first node in pre-order, from the start of the cursor's sibling list and descending into
// directories, whose element has exactly this id; up-directory elements are neither matched nor
// entered. Null without tree, cursor or match. Moves the cursor. Iterative, whatever the depth.
FsTree::Node* FindElementById(FsTree* tree, const char* id);

}  // namespace cncfs
