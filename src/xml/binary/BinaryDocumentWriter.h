// Writes a document tree in the binary form: the tree's stream form with every write call framed
// by its CRC-32, stored as a file. The library only reads this form; tools write it.
#pragma once

#include <cstdint>

#include "XmlTree.h"

namespace cncfs {

// 0 when the file was written; kOutOfMemory when memory ran out; kCannotOpen when the file cannot
// be opened for writing; kStreamWriteFailed when writing it failed. The tree's cursor ends on its
// last node.
[[nodiscard]] int32_t WriteBinaryDocument(XmlTree& tree, const char* path);

}  // namespace cncfs
