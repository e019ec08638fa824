// XmlTreeSink: the XML text reader's sink that stores what it reads as a document tree.
#pragma once

#include <cstdint>
#include <utility>

#include "XmlNode.h"
#include "XmlParser.h"
#include "XmlTree.h"

namespace cncfs {

// Lets the parser build a document tree through the tree's cursor, as the document loader reads
// XML text: each node below the cursor, with its attributes in order and its text.
class XmlTreeSink final : public XmlParserSink {
 public:
  explicit XmlTreeSink(XmlTree& tree) : tree_(tree) {}

  [[nodiscard]] bool AddChild(const SharedString& name, const StringPairList& attributes) override {
    XmlNode node;
    node.name = name;
    for (uint32_t i = 0; i < attributes.Count(); ++i) {
      if (node.attributes.Append(XmlAttribute(attributes.At(i).key, attributes.At(i).value)) < 0) {
        return Fail();
      }
    }
    return tree_.AddChild(&node) == kTreeOk || Fail();
  }
  // The node takes the name and the attribute strings over. Its list reports the capacity that
  // appending the attributes one by one gives (16, 32, ...) with room for them only.
  [[nodiscard]] bool AddChildTaking(SharedString& name, StringPairList& attributes) override {
    XmlNode node;
    node.name = std::move(name);
    const uint32_t count = attributes.Count();
    if (count != 0) {
      uint32_t capacity = 16;
      while (capacity < count && capacity <= UINT32_MAX / 2) capacity *= 2;
      node.attributes.ReserveExact(capacity, count);
    }
    for (uint32_t i = 0; i < count; ++i) {
      StringPair* pair = attributes.MutableAt(i);
      if (pair == nullptr) return Fail();
      XmlAttribute attribute(std::move(pair->key), std::move(pair->value));
      if (node.attributes.AppendTaking(attribute) < 0) return Fail();
    }
    return tree_.AddChildTaking(node) == kTreeOk || Fail();
  }
  [[nodiscard]] int32_t GoFirstChild() override { return tree_.GoFirstChild(); }
  [[nodiscard]] int32_t GoLastSibling() override { return tree_.GoLastSibling(); }
  [[nodiscard]] int32_t GoParent() override { return tree_.GoParent(); }
  void SetText(const SharedString& text) override {
    if (tree_.GetCursor() != nullptr) tree_.GetCursor()->GetValue().text = text;
  }

  // Whether a node could not be stored, which ends the parse as a memory failure.
  [[nodiscard]] bool MemoryFailed() const { return memoryFailed_; }

 private:
  [[nodiscard]] bool Fail() {
    memoryFailed_ = true;
    return false;
  }

  XmlTree& tree_;
  bool memoryFailed_ = false;
};

}  // namespace cncfs
