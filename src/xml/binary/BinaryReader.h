// The reader of the binary form (BinaryFrames.h): the file read through a window, each plain node
// record decoded straight from the window's bytes, its short texts shared while it reads
// (ShortTextTable) and made in the active load's arena when there is one; the checksums are not
// verified. XmlDocument reads the binary form through it.
#pragma once

#include <cstdint>

#include "XmlTree.h"

namespace cncfs {

class XmlNode;

// What ReadBinaryNodes hands the nodes of a binary document to, in document order, as they are
// read: each node is added to the current node's children, which start as the top node's.
class XmlNodeSink {
 public:
  virtual ~XmlNodeSink() = default;
  // Adds node as the last child of the current node; the sink may take its strings over. False
  // when memory ran out, which ends the reading.
  [[nodiscard]] virtual bool AddNode(XmlNode& node) = 0;
  // Makes the node added last the current node.
  virtual void EnterLast() = 0;
  // Makes the current node's parent the current node.
  virtual void Leave() = 0;
};

// Replaces tree by the binary file's document, as Tree::Load reads the stream form, the cursor
// on the top node. 0; kCannotOpen when the file cannot be opened; kOutOfMemory when memory for the
// window, the file's stream or any node cannot be had. A damaged file reads as what its bytes say.
[[nodiscard]] int32_t ReadBinaryTree(const char* path, XmlTree& tree);
// Hands every node of the binary file below its top node to sink, each where ReadBinaryTree would
// place it in the tree, without building the tree: ReadBinaryTree's results.
[[nodiscard]] int32_t ReadBinaryNodes(const char* path, XmlNodeSink& sink);

}  // namespace cncfs
