// LoadXML: builds the library state from a description file and a drive-map file.
#include <new>

#include "DriveMap.h"
#include "LibraryState.h"
#include "LoadArena.h"
#include "ProcessLock.h"
#include "ResultCode.h"
#include "SectionBuilder.h"
#include "XmlDocument.h"
#include "cncfs.h"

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
  state.arena = new (std::nothrow) LoadArena();
  if (state.elements == nullptr || state.textIdMap == nullptr || state.driveMap == nullptr ||
      state.arena == nullptr) {
    return outOfMemory();
  }
  // The model of the description lives in the load's arena, and goes with it.
  static_cast<void>(state.elements->UseArena(state.arena));
  state.textIdMap->UseArena(state.arena);
  if (FillDriveMap(state.driveMap, driveMapPath) == kOutOfMemory) return outOfMemory();

  if (!XmlDocument::IsBinaryPath(descriptionPath)) {
    // XML text is converted as it is parsed; a description that cannot be opened, read or parsed
    // leaves the state loaded and empty, as after a failed document load.
    int32_t parsed = kOk;
    {
      // The sink's builder puts the element tree's cursor back when it goes, before the tree may.
      SectionBuilder sink(state.elements, state.textIdMap);
      const LoadArena::Scope arena(state.arena);
      parsed = XmlDocument::ParseText(descriptionPath, sink);
      if (sink.MemoryFailed()) parsed = kOutOfMemory;
    }
    if (parsed == kOutOfMemory) return outOfMemory();
    if (parsed == kOk) return 1;
    // Nothing stays of what was built: the arena goes now, not at UnLoad.
    DestroyElements(*state.elements);
    state.textIdMap->Clear();
    static_cast<void>(state.elements->UseArena(nullptr));
    state.textIdMap->UseArena(nullptr);
    delete state.arena;
    state.arena = nullptr;
    return 0;
  }
  // The binary form is converted as it is read; one that cannot be opened leaves the state loaded
  // and empty.
  int32_t read = kOk;
  {
    SectionBuilder sink(state.elements, state.textIdMap);
    const LoadArena::Scope arena(state.arena);
    read = XmlDocument::ReadBinary(descriptionPath, sink);
  }
  if (read == kOutOfMemory) return outOfMemory();
  return read == kOk ? 1 : 0;
}

}  // extern "C"
