// SectionBuilder: converts the top-level sections of a description into elements and display
// names as its reader hands the nodes over, with no document tree in between.
#pragma once

#include <cstdint>
#include <optional>

#include "DisplayNames.h"
#include "FsTree.h"
#include "ModelBuilder.h"
#include "NodeEvents.h"
#include "StringMap.h"
#include "XmlDocument.h"
#include "XmlNode.h"

namespace cncfs {

class BuildObserver;

// Makes the ROOT element the root of the element tree unless it has one already, from an earlier
// "root" section. False when memory for it ran out.
[[nodiscard]] bool EnsureRootElement(FsTree& elements);

// Reads the description file at path into elements and textIdMap through a SectionBuilder, as it
// is read: XML text, or the binary form when its name says so (XmlDocument::IsBinaryPath). 0 when
// it was read; kOutOfMemory when memory ran out anywhere; otherwise (kCannotOpen, kXmlReadFailed)
// the file could not be opened, read or parsed. After a failure what was built before it stays, for
// the caller to drop.
[[nodiscard]] int32_t BuildDescription(const char* path, FsTree* elements, StringMap* textIdMap);

// The consumer of both readers' node events (the parser of the text form, the reader of the binary
// form): "root" sections into elements below the ROOT element, "VirtualNames" sections into text
// ids, each section in turn, everything else passed over. Errors of the description inside a
// section change nothing outside it; memory for the ROOT element, an element or a text id that
// runs out ends the reading (MemoryFailed). The nodes' nesting is followed as levels: 0 is the
// top. A node is entered, and its children go one level down, as soon as its content begins: at
// its start tag, or when a node opens inside it. An observer, when given, hears every event before
// the builder works on it, and then what is made of the node.
class SectionBuilder final : public NodeEvents {
 public:
  SectionBuilder(FsTree* elements, StringMap* textIdMap, BuildObserver* observer = nullptr)
      : elements_(elements), textIdMap_(textIdMap), observer_(observer) {}

  [[nodiscard]] bool Open(SharedString& name, StringPairList& attributes,
                          const NodePlace& place) override;
  [[nodiscard]] bool Open(SharedString& name, XmlAttributeList& attributes,
                          const NodePlace& place) override;
  void Text(SharedString& text) override;
  void Close() override;
  void End(int32_t result) override;

  [[nodiscard]] bool MemoryFailed() const { return memoryFailed_; }

 private:
  enum Section { kOther, kRoot, kNames };

  // The converted elements and display names may take strings out of the name and the list.
  template <typename List>
  [[nodiscard]] bool Opened(SharedString& name, List& attributes, const NodePlace& place);
  template <typename List>
  [[nodiscard]] bool Add(SharedString& name, List& attributes);
  // The node opened last holds what follows, up to its Close.
  void Enter();
  void Leave();
  // The section a top-level node begins.
  Section SectionOf(const SharedString& name);
  [[nodiscard]] bool Fail() {
    memoryFailed_ = true;
    return false;
  }

  FsTree* elements_;
  StringMap* textIdMap_;
  BuildObserver* observer_;
  uint32_t level_ = 0;            // nodes entered
  bool pending_ = false;          // the node opened last is open but not entered
  Section lastSection_ = kOther;  // the section of the top-level node added last
  Section section_ = kOther;      // the section entered
  std::optional<ModelBuilder> builder_;
  std::optional<DisplayNameSection> names_;  // in a "VirtualNames" section
  bool memoryFailed_ = false;
  // The elements the "root" sections read so far built: a "VirtualNames" section has one name
  // for each element, and the text-id map makes room for them when the section begins.
  uint32_t elementsBuilt_ = 0;
};

}  // namespace cncfs
