// The queries: record arrays of the visible children of ROOT or of an element named by id.
#include <cstring>

#include "ElementIndex.h"
#include "ElementInfo.h"
#include "ElementListing.h"
#include "ElementLookup.h"
#include "LibraryState.h"
#include "Memory.h"
#include "ProcessLock.h"
#include "cncfs.h"

namespace cncfs {

namespace {

// Lists the visible children of the sibling list at the cursor into a new array. -1 when the
// array cannot be had; *records is written only with an array.
int32_t ListChildren(FsTree* tree, uint32_t visible, ElementInfo** records) {
  FsTree::Node* const first = tree->GetCursor();
  ElementInfo* array = NewElementInfoArray(visible);
  if (array == nullptr) return -1;
  tree->SetCursor(first);
  // The logical paths of the directories listed since the load.
  LibraryState& state = State();
  if (state.logicalPaths == nullptr) state.logicalPaths = LogicalPathCache::Create();
  uint32_t index = 0;
  // Records that memory did not suffice for are never handed out: the query fails instead.
  if (state.logicalPaths == nullptr ||
      FillElementInfos(tree, array, visible, &index, state.logicalPaths) != 0) {
    FreeElementInfoArray(array, static_cast<int>(visible));
    return -1;
  }
  *records = array;
  return 0;
}

// The tree, with its cursor on ROOT's first child; null when nothing is loaded, the tree is empty
// or ROOT has no child.
FsTree* TreeAtFirstTopLevelElement() {
  FsTree* tree = State().elements;
  if (tree == nullptr || tree->GoRoot() != kTreeOk || tree->GoFirstChild() != kTreeOk) {
    return nullptr;
  }
  return tree;
}

// The element GetElements lists the children of: what FindElementById finds from ROOT's first
// child, asked of the id index. The index is built at the first lookup after a load, so that
// hosts that never ask for a directory's children never pay for it, and again when the tree is
// no longer the one it was built for; without memory for it the tree is searched.
FsTree::Node* FindListedElement(FsTree* tree, const char* id) {
  LibraryState& state = State();
  if (state.elementIndex != nullptr && !state.elementIndex->Indexes(*tree)) {
    ElementIndex::Destroy(state.elementIndex);
    state.elementIndex = nullptr;
  }
  if (state.elementIndex == nullptr) state.elementIndex = ElementIndex::Build(*tree);
  if (state.elementIndex == nullptr) return FindElementById(tree, id);
  return state.elementIndex->Find(id);
}

}  // namespace

}  // namespace cncfs

extern "C" {

CNCFS_API int CNCFS_CALL GetRootElements(ElementInfo** records, int* count) noexcept {
  // One call at a time in the process: each sees one whole state.
  const cncfs::platform::ProcessLock lock;
  using namespace cncfs;
  if (records == nullptr || count == nullptr) return -1;
  FsTree* tree = TreeAtFirstTopLevelElement();
  if (tree == nullptr) return -1;
  FsTree::Node* const first = tree->GetCursor();
  uint32_t visible = 0;
  CountVisibleChildren(tree, &visible);
  *count = static_cast<int>(visible);
  if (visible == 0) return -1;
  tree->SetCursor(first);
  return ListChildren(tree, visible, records);
}

CNCFS_API int CNCFS_CALL GetElements(const char** id, ElementInfo** records, int* count) noexcept {
  // One call at a time in the process: each sees one whole state.
  const cncfs::platform::ProcessLock lock;
  using namespace cncfs;
  if (id == nullptr || *id == nullptr || records == nullptr || count == nullptr) return -1;
  FsTree* tree = TreeAtFirstTopLevelElement();
  if (tree == nullptr) return -1;
  FsTree::Node* const found = FindListedElement(tree, *id);
  if (found == nullptr) return -1;
  tree->SetCursor(found);
  if (tree->GoFirstChild() != kTreeOk) {
    *count = 0;
    return 0;
  }
  FsTree::Node* const first = tree->GetCursor();
  uint32_t visible = 0;
  CountVisibleChildren(tree, &visible);
  *count = static_cast<int>(visible);
  if (visible == 0) return 0;
  tree->SetCursor(first);
  return ListChildren(tree, visible, records);
}

CNCFS_API int CNCFS_CALL ReleaseElementArray(ElementInfo** records, int count) noexcept {
  // One call at a time in the process: each sees one whole state.
  const cncfs::platform::ProcessLock lock;
  using namespace cncfs;
  if (records == nullptr || *records == nullptr) return -1;
  FreeElementInfoArray(*records, count);
  *records = nullptr;
  return 0;
}

}  // extern "C"
