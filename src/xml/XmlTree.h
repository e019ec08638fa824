// XmlTree: a tree of document nodes held by value. XmlDocumentTree is the tree of a document and
// of the copies the library takes of it.
#pragma once

#include "Tree.h"
#include "XmlNode.h"

namespace cncfs {

class XmlTree : public Tree<XmlNode> {};

class XmlDocumentTree : public XmlTree {
 public:
  ~XmlDocumentTree() override = default;
};

}  // namespace cncfs
