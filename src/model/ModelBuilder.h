// The model builder: turns the "root" section of a description into elements of the element tree.
#pragma once

#include <cstdint>

#include "FsTree.h"
#include "XmlTree.h"

namespace cncfs {

// Converts the sibling list at the document's cursor, and below, into elements under the element
// tree's cursor node, which must be a directory. 0 when every node was converted or passed over;
// -1 without element tree; -1505 on a semantic error, after which no later node is converted at
// any level (the elements built before it stay); -2 as soon as memory for an element, its texts
// or its place in the tree runs out (the elements built before stay, the walk ends at once). The
// element tree's cursor ends where it was; the document's cursor on the last node visited. The walk
// is iterative, whatever the depth.
int32_t BuildModel(XmlTree& document, FsTree* elements);

}  // namespace cncfs
