// Display names: the "VirtualNames" section of a description, which gives each element a text id.
#pragma once

#include <cstdint>

#include "StringMap.h"
#include "XmlTree.h"

namespace cncfs {

// Reads the sibling list at the document's cursor into textIdMap: key "{" + node name + "}",
// value the node's "textid" attribute. 0; -1 without map; -1505 when a key is already in the
// map, with the entries before it kept and the later nodes not read; -2, likewise, when memory for
// an entry ran out.
int32_t LoadDisplayNames(XmlTree& document, StringMap* textIdMap);

}  // namespace cncfs
