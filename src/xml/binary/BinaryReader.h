// The reader of the binary form (BinaryFrames.h): the file read through a window, each plain node
// record decoded straight from the window's bytes, its short texts shared while it reads
// (ShortTextTable) and made in the active load's arena when there is one; the checksums are not
// verified. XmlDocument reads the binary form through it.
#pragma once

#include <cstdint>

#include "NodeEvents.h"
#include "XmlTree.h"

namespace cncfs {

// Replaces tree by the binary file's document, as Tree::Load reads the stream form, the cursor
// on the top node. 0; kCannotOpen when the file cannot be opened; kOutOfMemory when memory for the
// window, the file's stream or any node cannot be had. A damaged file reads as what its bytes say.
[[nodiscard]] int32_t ReadBinaryTree(const char* path, XmlTree& tree);
// Tells events of every node of the binary file below its top node, each opened where
// ReadBinaryTree would place it in the tree (NodeForm::kRecord) and followed by its text when it
// has one, without building the tree; End follows the last record, with the result, once the
// reading began (the file open, and its window had). ReadBinaryTree's results.
[[nodiscard]] int32_t ReadBinaryNodes(const char* path, NodeEvents& events);

}  // namespace cncfs
