// LoadXML: builds the library state from a description file and a drive-map file.
#include <new>

#include "DisplayNames.h"
#include "DriveMap.h"
#include "LibraryState.h"
#include "ModelBuilder.h"
#include "ProcessLock.h"
#include "XmlDocument.h"
#include "cncfs.h"

namespace cncfs {

namespace {

// Converts the top-level sections of the document: "root" into elements below the ROOT element,
// "VirtualNames" into text ids. False when the ROOT element cannot be made. The document is only
// read and its cursor moved, so the sections are read from the loaded tree itself rather than
// from a copy of it.
bool LoadSections(XmlTree& document, LibraryState& state) {
  if (document.GoRoot() != kTreeOk || document.GoFirstChild() != kTreeOk) return true;
  do {
    XmlTree::Node* const section = document.GetCursor();
    const SharedString& name = section->GetValue().name;
    if (name.Compare("root", 0) == 0) {
      FsTree& elements = *state.elements;
      if (elements.Root() == nullptr) {
        FsDirectory* root = new (std::nothrow) FsDirectory("ROOT");
        if (root == nullptr) return false;
        root->SetId("root");
        if (elements.AddSibling(root) != kTreeOk) {
          delete root;
          return false;
        }
      }
      elements.GoRoot();
      if (document.GoFirstChild() == kTreeOk) {
        BuildModel(document, &elements);
        document.SetCursor(section);
      }
    } else if (name.Compare("VirtualNames", 0) == 0) {
      if (document.GoFirstChild() == kTreeOk) {
        LoadDisplayNames(document, state.textIdMap);
        document.SetCursor(section);
      }
    }
  } while (document.GoNextSibling() == kTreeOk);
  return true;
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
  LibraryState& state = State();
  state.elements = new (std::nothrow) FsTree();
  if (state.elements == nullptr) return 0;
  // From here on the library counts as loaded, with whatever the rest can build.
  state.textIdMap = new (std::nothrow) StringMap();
  state.driveMap = new (std::nothrow) StringMap();
  if (state.textIdMap == nullptr || state.driveMap == nullptr) return 0;
  FillDriveMap(state.driveMap, driveMapPath);

  XmlDocument* document = new (std::nothrow) XmlDocument();
  if (document == nullptr) return 0;
  if (document->LoadFile(descriptionPath) != 0) {
    delete document;
    return 0;
  }
  const bool built = LoadSections(document->DocumentTree(), state);
  delete document;
  return built ? 1 : 0;
}

}  // extern "C"
