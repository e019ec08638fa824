// Display names: the "VirtualNames" section of a description, which gives each element a text id.
#pragma once

#include <cstdint>

#include "StringMap.h"
#include "XmlTree.h"

namespace cncfs {

// Enters one node of the section: key "{" + name + "}", value textId. 0; -1505 when the key is
// already in the map (which is left as it was); -2 when memory for the entry ran out.
// A name handed over (moved) gives its block to the key when the block has the room.
int32_t AddDisplayName(StringMap* textIdMap, SharedString name, const SharedString& textId);

// Reads the sibling list at the document's cursor into textIdMap: key "{" + node name + "}",
// value the node's "textid" attribute. 0; -1 without map; -1505 when a key is already in the
// map, with the entries before it kept and the later nodes not read; -2, likewise, when memory for
// an entry ran out.
int32_t LoadDisplayNames(XmlTree& document, StringMap* textIdMap);

}  // namespace cncfs
