// XmlTreeSink: the consumer of a reader's node events that stores what it reads as a document tree.
#pragma once

#include <cstdint>
#include <utility>

#include "NodeEvents.h"
#include "XmlNode.h"
#include "XmlTree.h"

namespace cncfs {

// Builds a document tree from a reader's node events, as the document loader reads a
// description: each node below the node open innermost, with its attributes in order and its
// text, the tree's cursor on the node open innermost (the cursor's node at first for none).
class XmlTreeSink final : public NodeEvents {
 public:
  explicit XmlTreeSink(XmlTree& tree) : tree_(tree) {}

  // The node takes the name and the attribute strings over. Its list reports the capacity that
  // appending the attributes one by one gives (16, 32, ...) with room for them only.
  [[nodiscard]] bool Open(SharedString& name, StringPairList& attributes,
                          const NodePlace&) override {
    XmlNode node;
    node.name = std::move(name);
    const uint32_t count = attributes.Count();
    if (count != 0) {
      uint32_t capacity = 16;
      while (capacity < count && capacity <= UINT32_MAX / 2) capacity *= 2;
      // Room that cannot be had shows in the appends below.
      static_cast<void>(node.attributes.ReserveExact(capacity, count));
    }
    for (uint32_t i = 0; i < count; ++i) {
      StringPair* pair = attributes.MutableAt(i);
      if (pair == nullptr) return Fail();
      XmlAttribute attribute(std::move(pair->key), std::move(pair->value));
      if (node.attributes.AppendTaking(attribute) < 0) return Fail();
    }
    return Add(node);
  }
  [[nodiscard]] bool Open(SharedString& name, XmlAttributeList& attributes,
                          const NodePlace&) override {
    XmlNode node;
    node.name = std::move(name);
    node.attributes = std::move(attributes);
    return Add(node);
  }
  void Text(SharedString& text) override {
    if (tree_.GetCursor() != nullptr) tree_.GetCursor()->GetValue().text = std::move(text);
  }
  void Close() override { static_cast<void>(tree_.GoParent()); }
  void End(int32_t) override {}

  // Whether a node could not be stored, which ends the parse as a memory failure.
  [[nodiscard]] bool MemoryFailed() const { return memoryFailed_; }

 private:
  // The new node is the last child of the cursor node: the cursor moves onto it.
  [[nodiscard]] bool Add(XmlNode& node) {
    if (tree_.AddChildTaking(node) != kTreeOk) return Fail();
    return tree_.SetCursor(tree_.GetCursor()->LastChild()) == kTreeOk;
  }
  [[nodiscard]] bool Fail() {
    memoryFailed_ = true;
    return false;
  }

  XmlTree& tree_;
  bool memoryFailed_ = false;
};

}  // namespace cncfs
