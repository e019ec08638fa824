// SectionBuilder: converts the top-level sections of a description into elements and display
// names as its reader hands the nodes over, with no document tree in between.
#pragma once

#include <cstdint>
#include <optional>

#include "DisplayNames.h"
#include "FsTree.h"
#include "ModelBuilder.h"
#include "StringMap.h"
#include "XmlDocument.h"
#include "XmlNode.h"
#include "XmlParser.h"

namespace cncfs {

class BuildObserver;

// Makes the ROOT element the root of the element tree unless it has one already, from an earlier
// "root" section. 0, or kOutOfMemory when memory for it ran out.
[[nodiscard]] int32_t EnsureRootElement(FsTree& elements);

// Reads the description file at path into elements and textIdMap through a SectionBuilder, as it
// is read: XML text, or the binary form when its name says so (XmlDocument::IsBinaryPath). 0 when
// it was read; kOutOfMemory when memory ran out anywhere; otherwise (kCannotOpen, kXmlReadFailed)
// the file could not be opened, read or parsed. After a failure what was built before it stays, for
// the caller to drop.
[[nodiscard]] int32_t BuildDescription(const char* path, FsTree* elements, StringMap* textIdMap);

// The sink of both readers of a description (the parser of the text form, the reader of the binary
// form): "root" sections into elements below the ROOT element, "VirtualNames" sections into text
// ids, each section in turn, everything else passed over. Errors of the description inside a
// section change nothing outside it; memory for the ROOT element, an element or a text id that
// runs out ends the reading (MemoryFailed). The reader's moves are followed as levels: 0 is the
// top. An observer, when given, hears of every node with its level and of what is made of it.
class SectionBuilder final : public XmlParserSink, public XmlNodeSink {
 public:
  SectionBuilder(FsTree* elements, StringMap* textIdMap, BuildObserver* observer = nullptr)
      : elements_(elements), textIdMap_(textIdMap), observer_(observer) {}

  [[nodiscard]] bool AddChild(const SharedString& name, const StringPairList& attributes) override {
    return Add(name, attributes);
  }
  [[nodiscard]] bool AddChildTaking(SharedString& name, StringPairList& attributes) override {
    return Add(name, attributes);
  }
  [[nodiscard]] bool AddNode(XmlNode& node) override { return Add(node.name, node.attributes); }
  // The binary reader's moves are the parser's; the results only answer the parser's calls.
  void EnterLast() override { static_cast<void>(GoFirstChild()); }
  void Leave() override { static_cast<void>(GoParent()); }

  // The parser calls GoLastSibling right after GoFirstChild: together they enter the node added
  // last, which is where the parser always moves.
  [[nodiscard]] int32_t GoFirstChild() override;
  [[nodiscard]] int32_t GoLastSibling() override { return kTreeOk; }
  [[nodiscard]] int32_t GoParent() override;
  void SetText(const SharedString&) override {}

  [[nodiscard]] bool MemoryFailed() const { return memoryFailed_; }

 private:
  enum Section { kOther, kRoot, kNames };

  // Name and List are const when the reader still needs them; otherwise the converted elements
  // and display names may take strings out of them.
  template <typename Name, typename List>
  [[nodiscard]] bool Add(Name& name, List& attributes);
  // The section a top-level node begins.
  Section SectionOf(const SharedString& name);
  [[nodiscard]] bool Fail() {
    memoryFailed_ = true;
    return false;
  }

  FsTree* elements_;
  StringMap* textIdMap_;
  BuildObserver* observer_;
  uint32_t level_ = 0;
  Section lastSection_ = kOther;  // the section of the top-level node added last
  Section section_ = kOther;      // the section entered
  std::optional<ModelBuilder> builder_;
  std::optional<DisplayNameSection> names_;  // in a "VirtualNames" section
  bool memoryFailed_ = false;
};

}  // namespace cncfs
