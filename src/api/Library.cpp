#include "Library.h"

#include <new>

#include "DriveMap.h"
#include "ElementIndex.h"
#include "ElementInfo.h"
#include "ElementListing.h"
#include "ElementLookup.h"
#include "LogicalPathCache.h"
#include "ResultCode.h"
#include "SectionBuilder.h"

namespace cncfs {

namespace {

constexpr int32_t kInitialAccessLevel = 3;

// Lists the visible children of the sibling list at the cursor into a new array. False when the
// array cannot be had; *records is written only with an array.
[[nodiscard]] bool ListChildren(LibraryState& state, FsTree* tree, uint32_t visible,
                                ElementInfo** records) {
  FsTree::Node* const first = tree->GetCursor();
  ElementInfo* array = NewElementInfoArray(visible);
  if (array == nullptr) return false;
  static_cast<void>(tree->SetCursor(first));  // a node of the tree
  // The logical paths of the directories listed since the load.
  if (state.logicalPaths == nullptr) state.logicalPaths = LogicalPathCache::Create();
  uint32_t index = 0;
  // Records that memory did not suffice for are never handed out: the query fails instead.
  if (state.logicalPaths == nullptr ||
      FillElementInfos(tree, array, visible, &index, state.logicalPaths) != 0) {
    FreeElementInfoArray(array, static_cast<int>(visible));
    return false;
  }
  *records = array;
  return true;
}

// The tree, with its cursor on ROOT's first child; null when nothing is loaded, the tree is empty
// or ROOT has no child.
FsTree* TreeAtFirstTopLevelElement(LibraryState& state) {
  FsTree* tree = state.elements;
  if (tree == nullptr || tree->GoRoot() != kTreeOk || tree->GoFirstChild() != kTreeOk) {
    return nullptr;
  }
  return tree;
}

// The element GetElements lists the children of: what FindElementById finds from ROOT's first
// child, asked of the id index. The index is built at the first lookup after a load, so that
// hosts that never ask for a directory's children never pay for it, and again when the tree is
// no longer the one it was built for; without memory for it the tree is searched.
FsTree::Node* FindListedElement(LibraryState& state, FsTree* tree, const char* id) {
  if (state.elementIndex != nullptr && !state.elementIndex->Indexes(*tree)) {
    ElementIndex::Destroy(state.elementIndex);
    state.elementIndex = nullptr;
  }
  // The index lives in the load's arena and goes with it.
  if (state.elementIndex == nullptr) state.elementIndex = ElementIndex::Build(*tree, state.arena);
  if (state.elementIndex == nullptr) return FindElementById(tree, id);
  return state.elementIndex->Find(id);
}

}  // namespace

Library::Library() : state_{nullptr, nullptr, nullptr, kInitialAccessLevel} {}

Library::~Library() {
  ReleaseLoad();
}

Library& TheLibrary() {
  alignas(Library) static unsigned char storage[sizeof(Library)];
  static Library* const library = new (storage) Library();
  return *library;
}

void Library::ReleaseLoad() {
  ElementIndex::Destroy(state_.elementIndex);
  state_.elementIndex = nullptr;
  LogicalPathCache::Destroy(state_.logicalPaths);
  state_.logicalPaths = nullptr;
  DestroyElements(elements_);
  textIds_.Clear();
  drives_.Clear();
  state_.elements = nullptr;
  state_.textIdMap = nullptr;
  state_.driveMap = nullptr;
  state_.arena = nullptr;
  // Last: everything above may live in it.
  arena_.Clear();
}

void Library::BeginLoad() {
  state_.elements = &elements_;
  state_.textIdMap = &textIds_;
  state_.driveMap = &drives_;
  state_.arena = &arena_;
  // The model of the description lives in the load's arena, and goes with it.
  static_cast<void>(elements_.UseArena(&arena_));
  textIds_.UseArena(&arena_);
}

unsigned char Library::Load(const char* descriptionPath, const char* driveMapPath) {
  if (descriptionPath == nullptr) return 0;
  ReleaseLoad();
  // Memory that runs out anywhere in the load fails it as a whole: what could be built without
  // that memory is not the description, so nothing stays loaded.
  const auto outOfMemory = [this] {
    ReleaseLoad();
    return static_cast<unsigned char>(0);
  };
  BeginLoad();
  if (FillDriveMap(&drives_, driveMapPath) == kOutOfMemory) return outOfMemory();

  int32_t read = kOk;
  {
    const LoadArena::Scope arena(&arena_);
    read = BuildDescription(descriptionPath, &elements_, &textIds_);
  }
  if (read == kOutOfMemory) return outOfMemory();
  if (read == kOk) return 1;
  // A description that cannot be opened, read or parsed leaves the state loaded and empty, as
  // after a failed document load: nothing stays of what was built, and the arena's chunks go now,
  // not at UnLoad.
  DestroyElements(elements_);
  textIds_.Clear();
  arena_.Clear();
  return 0;
}

int Library::SetLevel(int level) {
  state_.accessLevel = level;
  return level;
}

int Library::Roots(ElementInfo** records, int* count) {
  if (records == nullptr || count == nullptr) return -1;
  FsTree* tree = TreeAtFirstTopLevelElement(state_);
  if (tree == nullptr) return -1;
  FsTree::Node* const first = tree->GetCursor();
  uint32_t visible = 0;
  static_cast<void>(CountVisibleChildren(tree, &visible));  // fails only without tree
  *count = static_cast<int>(visible);
  if (visible == 0) return -1;
  static_cast<void>(tree->SetCursor(first));  // a node of the tree
  return ListChildren(state_, tree, visible, records) ? 0 : -1;
}

int Library::Children(const char** id, ElementInfo** records, int* count) {
  if (id == nullptr || *id == nullptr || records == nullptr || count == nullptr) return -1;
  FsTree* tree = TreeAtFirstTopLevelElement(state_);
  if (tree == nullptr) return -1;
  FsTree::Node* const found = FindListedElement(state_, tree, *id);
  if (found == nullptr) return -1;
  static_cast<void>(tree->SetCursor(found));  // a node of the tree
  if (tree->GoFirstChild() != kTreeOk) {
    *count = 0;
    return 0;
  }
  FsTree::Node* const first = tree->GetCursor();
  uint32_t visible = 0;
  static_cast<void>(CountVisibleChildren(tree, &visible));  // fails only without tree
  *count = static_cast<int>(visible);
  if (visible == 0) return 0;
  static_cast<void>(tree->SetCursor(first));  // a node of the tree
  return ListChildren(state_, tree, visible, records) ? 0 : -1;
}

int Library::Release(ElementInfo** records, int count) {
  if (records == nullptr || *records == nullptr) return -1;
  FreeElementInfoArray(*records, count);
  *records = nullptr;
  return 0;
}

unsigned char Library::Unload() {
  ReleaseLoad();
  return 1;
}

LibraryState& State() {
  return TheLibrary().State();
}

void ReleaseState() {
  TheLibrary().ReleaseLoad();
}

bool IsVisible(const FsElement& element) {
  return static_cast<int32_t>(element.GetAccessLevel()) >= State().accessLevel;
}

}  // namespace cncfs
