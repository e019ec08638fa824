#include "ElementListing.h"

#include "DriveMap.h"
#include "ElementInfo.h"
#include "LibraryState.h"
#include "StringList.h"

namespace cncfs {

namespace {

// Device type codes of the records, by type word.
int32_t DeviceType(const SharedString& type) {
  static const struct {
    const char* word;
    int32_t code;
  } kCodes[] = {{"VIRT", 0}, {"CF", 1}, {"USB", 2}, {"NCK", 3}, {"PLC", 4}, {"RS232", 5}};
  for (const auto& code : kCodes) {
    if (type.Compare(code.word, 0) == 0) return code.code;
  }
  return 0;
}

// The text after the last slash; null when there is none.
const char* AfterLastSlash(const SharedString& text) {
  const int32_t slash = text.FindLast('/');
  return slash < 0 ? nullptr : text.CStr() + slash + 1;
}

void Fill(FsTree* tree, const FsElement& element, ElementInfo* record) {
  const SharedString id = element.GetId();
  CopyText(record->id, kIdBufferSize, id.CStr());
  StringMap* driveMap = State().driveMap;
  if (element.HasPath(kPathSlot) || element.HasPath(kSpecialPathSlot)) {
    if (element.HasPath(kPathSlot)) {
      SharedString path = element.GetPath(kPathSlot);
      TranslatePath(driveMap, id, path);
      CopyText(record->path, kPathBufferSize, path.CStr());
      if (const char* name = AfterLastSlash(path)) CopyText(record->name, kNameBufferSize, name);
    }
    if (element.HasPath(kOutputPathSlot)) {
      const SharedString output = element.GetPath(kOutputPathSlot);
      const char* name = AfterLastSlash(output);
      CopyText(record->name, kNameBufferSize, name != nullptr ? name : output.CStr());
    }
    if (element.HasPath(kSpecialPathSlot)) {
      SharedString path = element.GetPath(kSpecialPathSlot);
      TranslatePath(driveMap, id, path);
      CopyText(record->path, kPathBufferSize, path.CStr());
      const char* name = AfterLastSlash(path);
      CopyText(record->name, kNameBufferSize, name != nullptr ? name : path.CStr());
    }
  }
  SharedString logicalPath;
  BuildLogicalPath(tree, &logicalPath);
  CopyText(record->logicalPath, kLogicalPathBufferSize, logicalPath.CStr());
  StringMap* textIds = State().textIdMap;
  if (textIds != nullptr && textIds->Contains(id)) {
    const SharedString* textId = textIds->Get(id);
    if (textId != nullptr) CopyText(record->textId, kTextIdBufferSize, textId->CStr());
  }
  const uint16_t level = element.GetAccessLevel();
  record->accessLevel = level <= 7 ? level : 0;
  record->deviceType = DeviceType(element.GetType());
  record->kind = (element.IsDirectory() ? 1 : 0) + (element.IsFile() ? 2 : 0);
}

}  // namespace

bool IsListed(const FsElement& element) {
  return element.GetId().Compare(kUpDirectoryId, 0) != 0 && IsVisible(element);
}

bool CountVisibleChildren(FsTree* tree, uint32_t* count) {
  if (tree == nullptr) return false;
  if (tree->GoFirstSibling() != kTreeOk) return true;
  do {
    const FsElement* element = tree->GetCursor()->GetValue();
    if (element != nullptr && IsListed(*element)) ++*count;
  } while (tree->GoNextSibling() == kTreeOk);
  return true;
}

int32_t FillElementInfos(FsTree* tree, ElementInfo* records, uint32_t capacity, uint32_t* index) {
  if (tree == nullptr || records == nullptr || capacity == 0) return -1;
  if (tree->GoFirstSibling() != kTreeOk) return 0;
  do {
    if (*index >= capacity) break;
    const FsElement* element = tree->GetCursor()->GetValue();
    if (element == nullptr || !IsListed(*element)) continue;
    Fill(tree, *element, &records[*index]);
    ++*index;
  } while (tree->GoNextSibling() == kTreeOk);
  return 0;
}

int32_t BuildLogicalPath(FsTree* tree, SharedString* out) {
  if (tree == nullptr) return -1;
  out->Clear();
  FsTree::Node* const saved = tree->GetCursor();
  if (saved == nullptr) return 0;
  StringStack components;
  StringMap* textIds = State().textIdMap;
  // The depth is taken once and counted down while climbing, so that a deep element costs one
  // walk to the top, not one per level.
  uint32_t depth = 0;
  tree->GetDepth(&depth, nullptr);
  for (FsTree::Node* node = saved; node != nullptr; node = FsTree::ParentOf(node), --depth) {
    const SharedString* textId = textIds != nullptr && node->GetValue() != nullptr
                                     ? textIds->Get(node->GetValue()->GetId())
                                     : nullptr;
    components.Push(textId != nullptr ? *textId : SharedString());
    if (depth <= 1) break;
  }
  SharedString component;
  while (components.Pop(&component)) {
    out->Append('/');
    out->Append(component.CStr());
  }
  tree->SetCursor(saved);
  return 0;
}

}  // namespace cncfs
