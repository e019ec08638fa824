// LoadXML: builds the library state from a description file and a drive-map file.
#include <new>

#include "DisplayNames.h"
#include "DriveMap.h"
#include "LibraryState.h"
#include "ModelBuilder.h"
#include "ProcessLock.h"
#include "ResultCode.h"
#include "XmlDocument.h"
#include "cncfs.h"

namespace cncfs {

namespace {

// Converts the top-level sections of the document: "root" into elements below the ROOT element,
// "VirtualNames" into text ids. Errors of the description inside a section change nothing; 0,
// or -2 as soon as memory for the ROOT element, an element or a text id ran out. The document is
// only read and its cursor moved, so the sections are read from the loaded tree itself rather
// than from a copy of it.
int32_t LoadSections(XmlTree& document, LibraryState& state) {
  if (document.GoRoot() != kTreeOk || document.GoFirstChild() != kTreeOk) return kOk;
  do {
    XmlTree::Node* const section = document.GetCursor();
    const SharedString& name = section->GetValue().name;
    if (name.Compare("root", 0) == 0) {
      FsTree& elements = *state.elements;
      if (elements.Root() == nullptr) {
        const SharedString type("ROOT");
        const SharedString id("root");
        if (type.IsEmpty() || id.IsEmpty()) return kOutOfMemory;
        FsDirectory* root = new (std::nothrow) FsDirectory(type);
        if (root == nullptr) return kOutOfMemory;
        if (!root->SetId(id) || elements.AddSibling(root) != kTreeOk) {
          delete root;
          return kOutOfMemory;
        }
      }
      elements.GoRoot();
      if (document.GoFirstChild() == kTreeOk) {
        if (BuildModel(document, &elements) == kOutOfMemory) return kOutOfMemory;
        document.SetCursor(section);
      }
    } else if (name.Compare("VirtualNames", 0) == 0) {
      if (document.GoFirstChild() == kTreeOk) {
        if (LoadDisplayNames(document, state.textIdMap) == kOutOfMemory) return kOutOfMemory;
        document.SetCursor(section);
      }
    }
  } while (document.GoNextSibling() == kTreeOk);
  return kOk;
}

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
  if (state.elements == nullptr || state.textIdMap == nullptr || state.driveMap == nullptr) {
    return outOfMemory();
  }
  if (FillDriveMap(state.driveMap, driveMapPath) == kOutOfMemory) return outOfMemory();

  XmlDocument* document = new (std::nothrow) XmlDocument();
  if (document == nullptr) return outOfMemory();
  const int32_t loaded = document->LoadFile(descriptionPath);
  if (loaded != kOk) {
    // A description that cannot be opened, read or parsed leaves the state loaded and empty.
    delete document;
    return loaded == kOutOfMemory ? outOfMemory() : 0;
  }
  const int32_t built = LoadSections(document->DocumentTree(), state);
  delete document;
  return built == kOk ? 1 : outOfMemory();
}

}  // extern "C"
