#include "LibraryState.h"

#include "ProcessLock.h"
#include "cncfs.h"

namespace cncfs {

namespace {

constexpr int32_t kInitialAccessLevel = 3;

LibraryState g_state = {nullptr, nullptr, nullptr, kInitialAccessLevel};

}  // namespace

LibraryState& State() {
  return g_state;
}

void ReleaseState() {
  ElementIndex::Destroy(g_state.elementIndex);
  g_state.elementIndex = nullptr;
  LogicalPathCache::Destroy(g_state.logicalPaths);
  g_state.logicalPaths = nullptr;
  if (g_state.elements != nullptr) DestroyElements(*g_state.elements);
  delete g_state.elements;
  delete g_state.textIdMap;
  delete g_state.driveMap;
  g_state.elements = nullptr;
  g_state.textIdMap = nullptr;
  g_state.driveMap = nullptr;
  // Last: everything above may live in it.
  delete g_state.arena;
  g_state.arena = nullptr;
}

bool IsVisible(const FsElement& element) {
  return static_cast<int32_t>(element.GetAccessLevel()) >= g_state.accessLevel;
}

}  // namespace cncfs

extern "C" {

CNCFS_API int CNCFS_CALL SetAccLvl(int level) noexcept {
  // One call at a time in the process: each sees one whole state.
  const cncfs::platform::ProcessLock lock;
  cncfs::State().accessLevel = level;
  return level;
}

CNCFS_API unsigned char CNCFS_CALL UnLoad(void) noexcept {
  // One call at a time in the process: each sees one whole state.
  const cncfs::platform::ProcessLock lock;
  cncfs::ReleaseState();
  return 1;
}

}  // extern "C"
