// NodeEvents: what a reader of a description tells its consumer, whichever form it reads: each
// node opened with its name, its attributes and its place, its text, its close, and the end of
// the reading with its result. The parser of the text form and the reader of the binary form
// both speak it; the model's section builder and the document tree's loader listen to it. A
// consumer keeps its own place: nothing here moves a cursor.
#pragma once

#include <cstdint>

#include "SharedString.h"
#include "StringPair.h"

namespace cncfs {

// The attribute list of a document node, in which the binary reader hands its nodes over.
class XmlAttributeList;

// How a node came to be opened, which tells when its content shows.
enum class NodeForm : uint8_t {
  kEmpty,     // an empty element or the prolog: its Close follows at once
  kStartTag,  // a start tag: its content, which may be nothing, follows up to its Close
  kRecord,    // a record of the binary form: what it holds shows only as the next Open comes
};

// Where a node stands when it is opened.
struct NodePlace {
  uint32_t depth = 0;  // the nodes open around it: 0 for a top-level node
  NodeForm form = NodeForm::kEmpty;
};

// The events come in document order: a node's Open, then the Opens and Closes of what it holds,
// and its Close; End once, last. A node's Text comes while it is the node open innermost: from
// the text form just before its Close (and only for a node that holds no node), from the binary
// form right after its Open. Nodes still open
// at End end with it, without a Close. A consumer must not throw.
class NodeEvents {
 public:
  virtual ~NodeEvents() = default;
  // Opens a node as the last child of the node open innermost, or at the top level when none is
  // open. The consumer may take the name and the attributes' strings over: the reader no longer
  // needs them. False when memory for the node ran out: the reading then ends as out of memory,
  // since what follows would be placed under the wrong node.
  [[nodiscard]] virtual bool Open(SharedString& name, StringPairList& attributes,
                                  const NodePlace& place) = 0;
  [[nodiscard]] virtual bool Open(SharedString& name, XmlAttributeList& attributes,
                                  const NodePlace& place) = 0;
  // The text of the node open innermost; the consumer may take the string over.
  virtual void Text(SharedString& text) = 0;
  // Closes the node open innermost.
  virtual void Close() = 0;
  // The reading ended: 0 when the whole input was read, otherwise the reader's code for why it
  // stopped.
  virtual void End(int32_t result) = 0;
};

}  // namespace cncfs
