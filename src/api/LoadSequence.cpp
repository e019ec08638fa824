// LoadXML: builds the library state from a description file and a drive-map file.
#include <new>
#include <optional>
#include <utility>

#include "DisplayNames.h"
#include "DriveMap.h"
#include "LibraryState.h"
#include "ModelBuilder.h"
#include "ProcessLock.h"
#include "ResultCode.h"
#include "StringArena.h"
#include "XmlDocument.h"
#include "XmlNode.h"
#include "XmlParser.h"
#include "cncfs.h"

namespace cncfs {

namespace {

// Makes the ROOT element the root of the element tree unless it has one already, from an earlier
// "root" section. 0, or -2 when memory for it ran out.
int32_t EnsureRootElement(FsTree& elements) {
  if (elements.Root() != nullptr) return kOk;
  const SharedString type("ROOT");
  const SharedString id("root");
  if (type.IsEmpty() || id.IsEmpty()) return kOutOfMemory;
  FsDirectory* root = new (std::nothrow) FsDirectory(type);
  if (root == nullptr) return kOutOfMemory;
  if (!root->SetId(id) || elements.AddSibling(root) != kTreeOk) {
    delete root;
    return kOutOfMemory;
  }
  return kOk;
}

// Converts the top-level sections of a description as its reader hands the nodes over, with no
// document tree in between: "root" into elements below the ROOT element, "VirtualNames" into
// text ids, each section in turn, everything else passed over. Errors of the description inside a
// section change nothing; memory for the ROOT element, an element or a text id that runs out ends
// the reading. The reader's moves are followed as levels: 0 is the top.
class SectionSink final : public XmlParserSink, public XmlNodeSink {
 public:
  explicit SectionSink(LibraryState& state) : state_(state) {}

  bool AddChild(const SharedString& name, const StringPairList& attributes) override {
    return Add(name, attributes);
  }
  bool AddChildTaking(SharedString& name, StringPairList& attributes) override {
    return Add(name, attributes);
  }
  bool AddNode(XmlNode& node) override { return Add(node.name, node.attributes); }
  void EnterLast() override { GoFirstChild(); }
  void Leave() override { GoParent(); }

  // The parser calls GoLastSibling right after GoFirstChild: together they enter the node added
  // last, which is where the parser always moves.
  int32_t GoFirstChild() override {
    if (++level_ == 1) {
      section_ = lastSection_;
      if (section_ == kRoot) {
        state_.elements->GoRoot();
        builder_.emplace(state_.elements);
      } else if (section_ == kNames) {
        names_.emplace(state_.textIdMap);
      }
    } else if (builder_) {
      builder_->EnterLast();
    }
    return kTreeOk;
  }
  int32_t GoLastSibling() override { return kTreeOk; }
  int32_t GoParent() override {
    if (level_ == 0) return kTreeNoParent;
    if (--level_ == 0) {
      builder_.reset();
      names_.reset();
    } else if (builder_) {
      builder_->Leave();
    }
    return kTreeOk;
  }
  void SetText(const SharedString&) override {}

  bool MemoryFailed() const { return memoryFailed_; }

 private:
  enum Section { kOther, kRoot, kNames };

  // Name and List are const when the reader still needs them; otherwise the converted elements
  // and display names may take strings out of them.
  template <typename Name, typename List>
  bool Add(Name& name, List& attributes) {
    if (level_ == 0) {
      lastSection_ = name.Compare("root", 0) == 0           ? kRoot
                     : name.Compare("VirtualNames", 0) == 0 ? kNames
                                                            : kOther;
      if (lastSection_ == kRoot && EnsureRootElement(*state_.elements) != kOk) return Fail();
      return true;
    }
    if (section_ == kRoot && builder_) {
      return builder_->Add(name, attributes) != kOutOfMemory || Fail();
    }
    if (section_ == kNames && level_ == 1 && names_) {
      return names_->Add(Handed(name), FindTextId(attributes)) != kOutOfMemory || Fail();
    }
    return true;
  }
  bool Fail() {
    memoryFailed_ = true;
    return false;
  }
  // A node name for a display name: taken over when the reader hands it over, shared otherwise.
  static SharedString Handed(SharedString& name) { return std::move(name); }
  static SharedString Handed(const SharedString& name) { return name; }
  static const SharedString& FindTextId(const StringPairList& attributes) {
    static const SharedString empty;
    for (uint32_t i = 0; i < attributes.Count(); ++i) {
      if (attributes.At(i).key.Compare("textid", 0) == 0) return attributes.At(i).value;
    }
    return empty;
  }
  static const SharedString& FindTextId(const XmlAttributeList& attributes) {
    return attributes.Find("textid").value;
  }

  LibraryState& state_;
  uint32_t level_ = 0;
  Section lastSection_ = kOther;  // the section of the top-level node added last
  Section section_ = kOther;      // the section entered
  std::optional<ModelBuilder> builder_;
  std::optional<DisplayNameSection> names_;  // in a "VirtualNames" section
  bool memoryFailed_ = false;
};

}  // namespace

}  // namespace cncfs

extern "C" {

CNCFS_API unsigned char CNCFS_CALL LoadXML(const char* descriptionPath,
                                           const char* driveMapPath) noexcept {
  // One call at a time in the process: each sees one whole state.
  const cncfs::platform::ProcessLock lock;
  using namespace cncfs;
  if (descriptionPath == nullptr) return 0;
  ReleaseState();
  // Memory that runs out anywhere in the load fails it as a whole: what could be built without
  // that memory is not the description, so nothing stays loaded.
  const auto outOfMemory = [] {
    ReleaseState();
    return static_cast<unsigned char>(0);
  };
  LibraryState& state = State();
  state.elements = new (std::nothrow) FsTree();
  state.textIdMap = new (std::nothrow) StringMap();
  state.driveMap = new (std::nothrow) StringMap();
  state.strings = new (std::nothrow) StringArena();
  if (state.elements == nullptr || state.textIdMap == nullptr || state.driveMap == nullptr ||
      state.strings == nullptr) {
    return outOfMemory();
  }
  if (FillDriveMap(state.driveMap, driveMapPath) == kOutOfMemory) return outOfMemory();

  if (!XmlDocument::IsBinaryPath(descriptionPath)) {
    // XML text is converted as it is parsed; a description that cannot be opened, read or parsed
    // leaves the state loaded and empty, as after a failed document load.
    int32_t parsed = kOk;
    {
      // The sink's builder puts the element tree's cursor back when it goes, before the tree may.
      SectionSink sink(state);
      const StringArena::Scope strings(state.strings);
      parsed = XmlDocument::ParseText(descriptionPath, sink);
      if (sink.MemoryFailed()) parsed = kOutOfMemory;
    }
    if (parsed == kOutOfMemory) return outOfMemory();
    if (parsed == kOk) return 1;
    DestroyElements(*state.elements);
    state.textIdMap->Clear();
    return 0;
  }
  // The binary form is converted as it is read; one that cannot be opened leaves the state loaded
  // and empty.
  int32_t read = kOk;
  {
    SectionSink sink(state);
    const StringArena::Scope strings(state.strings);
    read = XmlDocument::ReadBinary(descriptionPath, sink);
  }
  if (read == kOutOfMemory) return outOfMemory();
  return read == kOk ? 1 : 0;
}

}  // extern "C"
