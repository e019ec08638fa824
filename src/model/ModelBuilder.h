// The model builder: turns the "root" section of a description into elements of the element tree.
#pragma once

#include <cstdint>

#include "FsTree.h"
#include "ResultCode.h"
#include "StringPair.h"
#include "XmlTree.h"

namespace cncfs {

class BuildObserver;

// The attributes the builder reads of an element node, in the order of ElementAttributes.
constexpr const char* kElementAttributeNames[] = {
    "hide_in_xtm",  "uuid",     "type",    "path", "input_path", "output_path",
    "special_path", "def_path", "recycle", "ext",  "attr"};

// Builds the elements of one "root" section from its nodes, handed over one at a time in document
// order as a tree is built: Add a node as the last one of the current level, EnterLast to make
// its children the current level, Leave to return to its parent's. Each node of the names "dir",
// "container" and "file" becomes an element below the element tree's cursor node, which must be a
// directory; a directory gets its up-directory element at once, and its children go below it. A
// node that yields no element (hidden, or an error) is passed over with everything inside it.
// After a semantic error no later node of the section is converted, at any level. The element
// tree's cursor is back on the starting directory when the builder is destroyed.
class ModelBuilder {
 public:
  // An observer, when given, hears of every problem of the nodes (BuildObserver); what is built
  // is the same.
  explicit ModelBuilder(FsTree* elements, BuildObserver* observer = nullptr);
  ModelBuilder(const ModelBuilder&) = delete;
  ModelBuilder& operator=(const ModelBuilder&) = delete;
  ~ModelBuilder();

  // The node's element, from a document node's attributes (XmlAttributeList) or the parser's
  // (StringPairList). The builder's result so far: 0; kSemanticError once a semantic error was
  // found; kOutOfMemory once memory for an element, its texts or its place in the tree ran out
  // (nothing later is built either). A list handed over writable is one its reader no longer needs:
  // the element may take strings out of it instead of sharing them.
  template <typename List>
  [[nodiscard]] int32_t Add(const SharedString& name, List& attributes);
  // True when the node added last became a directory, whose children the builder converts.
  [[nodiscard]] bool TakesChildren() const { return last_ != nullptr; }
  void EnterLast();
  void Leave();
  [[nodiscard]] int32_t Result() const { return result_; }
  // The elements built from the nodes so far, up-directory elements not counted.
  [[nodiscard]] uint32_t Built() const { return built_; }

 private:
  // Add, with the observer's calls (kObserved) or compiled without them.
  template <bool kObserved, typename List>
  [[nodiscard]] int32_t AddNode(const SharedString& name, List& attributes);

  FsTree* elements_;
  BuildObserver* observer_;
  int32_t result_ = kOk;
  FsTree::Node* last_ = nullptr;  // the directory of the node added last at the current level
  uint32_t entered_ = 0;          // directories entered below the starting one
  uint32_t skipped_ = 0;          // levels entered below nodes that yield no directory
  uint32_t built_ = 0;            // elements that joined the tree
  bool lastFile_ = false;         // the node added last became a file (kept with an observer)
  // The id of every up-directory element the builder adds, made with the first one.
  SharedString upDirectoryId_ = SharedString::Adopt(nullptr);
  // The up-directory element every directory of an arena tree shares, made with the first one.
  FsElement* upDirectory_ = nullptr;

 public:
  // The attribute names of the nodes added before, by their place among a node's attributes,
  // each with the attribute the builder reads it as (-1 for none). The parser hands over the name
  // at a place where the node before had the same one in the same block, so a name is mostly told
  // by its block alone, without comparing its text. Each name is held, so that its block keeps
  // its text while it is here.
  struct NameCache {
    static constexpr uint32_t kPlaces = 12;
    SharedString names[kPlaces];
    int8_t kinds[kPlaces] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  };

 private:
  NameCache names_;
};

// Converts the sibling list at the document's cursor, and below, into elements under the element
// tree's cursor node, which must be a directory, through a ModelBuilder. 0 when every node was
// converted or passed over; kNotLoaded without element tree; kSemanticError on a semantic error,
// after which no later node is converted at any level (the elements built before it stay);
// kOutOfMemory as soon as memory for an element, its texts or its place in the tree runs out (the
// elements built before stay). The element tree's cursor ends where it was; the document's cursor
// on the last node visited. The walk is iterative, whatever the depth. An observer, when given,
// hears each node visited opened (at depth 1 and below, as a record) and closed, and of its
// problems.
[[nodiscard]] int32_t BuildModel(XmlTree& document, FsTree* elements,
                                 BuildObserver* observer = nullptr);

}  // namespace cncfs
