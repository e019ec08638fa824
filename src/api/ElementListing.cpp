#include "ElementListing.h"

#include <cstring>

#include "Crt.h"
#include "DriveMap.h"
#include "ElementInfo.h"
#include "LibraryState.h"
#include "LogicalPathCache.h"
#include "Memory.h"
#include "ResultCode.h"
#include "StringList.h"
#include "TextHash.h"

namespace cncfs {

namespace {

// Device type codes of the records, by type word.
int32_t DeviceType(const char* type) {
  static const struct {
    const char* word;
    int32_t code;
  } kCodes[] = {{"VIRT", 0}, {"CF", 1}, {"USB", 2}, {"NCK", 3}, {"PLC", 4}, {"RS232", 5}};
  for (const auto& code : kCodes) {
    if (platform::StrCmp(type, code.word) == 0) return code.code;
  }
  return 0;
}

// The text after the last slash; null when there is none.
const char* AfterLastSlash(const char* text) {
  const char* slash = std::strrchr(text, '/');
  return slash != nullptr ? slash + 1 : nullptr;
}

// The text id entry of id as Get gives it, adding id with an empty text id when the map lacks
// it; an entry that is there is found without asking for it writable.
const SharedString* TextIdEntry(StringMap* textIds, const SharedString& id) {
  if (textIds == nullptr) return nullptr;
  const uint32_t hash = TextHash(id.CStr());
  const SharedString* entry = textIds->Lookup(id.CStr(), hash);
  return entry != nullptr ? entry : textIds->Get(id, hash);
}

// Room for a translated path; longer ones are made in a block of their own.
constexpr uint32_t kPathRoom = 1024;
// Levels of a logical path whose text ids are collected in one go; deeper elements take a stack.
constexpr uint32_t kCollectedLevels = 64;

// The text ids of the logical path of node, which has depth ancestors, bottom-up: those of node
// and its ancestors up to the top-level element (node alone when it is the root), taken with Get
// as BuildLogicalPath takes them, so that the ids the map lacks are added with empty text ids.
// The texts stay valid while the map is only added to: its entries move, their texts' blocks do
// not. The count of levels, or 0, with nothing looked up, when there are more than
// kCollectedLevels.
uint32_t CollectTextIds(const FsTree::Node* node, uint32_t depth,
                        const char* (&texts)[kCollectedLevels]) {
  const uint32_t levels = depth > 1 ? depth : 1;
  if (levels > kCollectedLevels) return 0;
  StringMap* textIds = State().textIdMap;
  for (uint32_t i = 0; i < levels; ++i, node = FsTree::ParentOf(node)) {
    const SharedString* textId =
        node->GetValue() != nullptr ? TextIdEntry(textIds, node->GetValue()->GetId()) : nullptr;
    texts[i] = textId != nullptr ? textId->CStr() : "";
  }
  return levels;
}

// The logical path of the parent level of one sibling list, which every record of the list
// begins with: BuildLogicalPath's text for the parent, cut to what a record holds.
struct ParentPath {
  bool known = false;
  // A text id could not be had for lack of memory: the records of this list are not right.
  bool failed = false;
  char text[kLogicalPathBufferSize];
  uint32_t length = 0;
};

// Appends "/" and text to parent's text, as far as a record holds it.
void AppendLevel(ParentPath* parent, const char* text) {
  uint32_t length = parent->length;
  if (length >= kLogicalPathBufferSize - 1) return;
  parent->text[length++] = '/';
  CopyText(parent->text + length, kLogicalPathBufferSize - length, text);
  parent->length = length + static_cast<uint32_t>(std::strlen(parent->text + length));
}

// Makes parent the logical path of up, a directory below a top-level one, from the nearest
// directory on its way up whose path the cache keeps (or from the top when none is), and keeps
// it. The text ids of the levels below that directory are taken with Get bottom-up, as
// BuildLogicalPath takes them; those of the levels above it were taken when its path was made,
// and asking again would change nothing. False, having looked nothing up, when memory for the
// walk ran out.
[[nodiscard]] bool TakeKeptParentPath(FsTree::Node* up, ParentPath* parent,
                                      LogicalPathCache& cache) {
  const char* small[kCollectedLevels];
  const char** texts = small;
  uint32_t room = kCollectedLevels;
  uint32_t levels = 0;
  const char* base = nullptr;
  uint32_t baseLength = 0;
  StringMap* textIds = State().textIdMap;
  bool ok = true;
  bool wrong = false;  // a level's text id is missing for lack of memory: nothing is kept
  for (FsTree::Node* node = up;; node = FsTree::ParentOf(node)) {
    base = cache.Find(node, &baseLength);
    if (base != nullptr) break;
    if (levels == room) {
      uint32_t bytes = 0;
      const char** grown = nullptr;
      if (room <= UINT32_MAX / 2 &&
          CheckedMultiply(2 * room, static_cast<uint32_t>(sizeof(const char*)), &bytes)) {
        grown = static_cast<const char**>(MemoryAllocate(bytes));
      }
      if (grown == nullptr) {
        ok = false;
        break;
      }
      std::memcpy(static_cast<void*>(grown), static_cast<const void*>(texts),
                  levels * sizeof(const char*));
      if (texts != small) MemoryFree(static_cast<void*>(texts));
      texts = grown;
      room *= 2;
    }
    const SharedString* textId =
        node->GetValue() != nullptr ? TextIdEntry(textIds, node->GetValue()->GetId()) : nullptr;
    if (textId == nullptr && textIds != nullptr && node->GetValue() != nullptr) {
      parent->failed = true;  // no memory for the entry Get would add
      wrong = true;
    }
    texts[levels++] = textId != nullptr ? textId->CStr() : "";
    // A top-level element, whose parent is ROOT, is the first level of every path below it.
    if (FsTree::ParentOf(FsTree::ParentOf(node)) == nullptr) break;
  }
  if (ok) {
    parent->length = base != nullptr ? baseLength : 0;
    if (parent->length != 0) std::memcpy(parent->text, base, parent->length);
    parent->text[parent->length] = '\0';
    for (uint32_t i = levels; i-- > 0;) AppendLevel(parent, texts[i]);
    // A path cut already is every deeper path's too: it is shared rather than copied.
    const bool same = base != nullptr && baseLength == kLogicalPathBufferSize - 1;
    // A path the cache cannot keep is built again when next asked for.
    if (levels != 0 && !wrong) {
      static_cast<void>(cache.Keep(up, same ? base : parent->text, parent->length, same));
    }
  }
  if (texts != small) MemoryFree(static_cast<void*>(texts));
  return ok;
}

// Makes parent the logical path of node's parent, or empty for a top-level element or the root;
// with a cache, from the paths it keeps.
void TakeParentPath(FsTree* tree, FsTree::Node* node, ParentPath* parent, LogicalPathCache* cache) {
  parent->text[0] = '\0';
  parent->length = 0;
  parent->known = true;
  FsTree::Node* const up = FsTree::ParentOf(node);
  if (up == nullptr || FsTree::ParentOf(up) == nullptr) return;
  if (cache != nullptr) {
    // Without memory for the walk the path cannot be had the quick way either.
    if (!TakeKeptParentPath(up, parent, *cache)) parent->failed = true;
    return;
  }
  uint32_t depth = 0;
  static_cast<void>(tree->GetDepth(&depth, node));  // the node is in the tree
  parent->text[0] = '\0';
  parent->length = 0;
  parent->known = true;
  if (depth < 2) return;
  const char* texts[kCollectedLevels];
  const uint32_t levels = CollectTextIds(FsTree::ParentOf(node), depth - 1, texts);
  if (levels == 0) {
    SharedString path;
    // Both nodes are in the tree, at depth 2 and more.
    static_cast<void>(tree->SetCursor(FsTree::ParentOf(node)));
    if (BuildLogicalPath(tree, &path) != 0) parent->failed = true;
    static_cast<void>(tree->SetCursor(node));  // back where it was
    CopyText(parent->text, kLogicalPathBufferSize, path.CStr());
    parent->length = static_cast<uint32_t>(std::strlen(parent->text));
    return;
  }
  uint32_t length = 0;
  for (uint32_t i = levels; i-- > 0 && length < kLogicalPathBufferSize - 1;) {
    parent->text[length++] = '/';
    CopyText(parent->text + length, kLogicalPathBufferSize - length, texts[i]);
    length += static_cast<uint32_t>(std::strlen(parent->text + length));
  }
  parent->length = length;
}

// Writes the record's text id and its logical path: the parent's logical path, "/" and the
// element's own text id. The text ids are taken in BuildLogicalPath's order, the element's own
// first, then upwards, with Get; the parent's part only for the first record of a sibling list,
// as every later one would find the same entries. found is the text of the element's own entry
// when a lookup found it already, or null; hash is the TextHash of id. An entry that a lookup did
// not find was missing then, and is there since only when a Get of this listing added it: Get
// then finds what a lookup would.
void FillLogicalPath(FsTree* tree, const SharedString& id, uint32_t hash, const char* found,
                     ElementInfo* record, ParentPath* parent, LogicalPathCache* cache) {
  StringMap* textIds = State().textIdMap;
  const char* own = found;
  if (own == nullptr) {
    const SharedString* entry = textIds != nullptr ? textIds->Get(id, hash) : nullptr;
    if (entry == nullptr && textIds != nullptr) parent->failed = true;  // no memory for the entry
    own = entry != nullptr ? entry->CStr() : nullptr;
  }
  if (own != nullptr) CopyText(record->textId, kTextIdBufferSize, own);
  if (!parent->known) {
    TakeParentPath(tree, tree->GetCursor(), parent, cache);
    // An entry that could not be added may have been added on the way up, for an ancestor with
    // the same id. The texts of entries stay where they are when the map grows.
    if (own == nullptr && textIds != nullptr) {
      const SharedString* entry = textIds->Lookup(id.CStr(), hash);
      own = entry != nullptr ? entry->CStr() : nullptr;
    }
  }
  char* out = record->logicalPath;
  if (out == nullptr) return;
  std::memcpy(out, parent->text, parent->length);
  uint32_t length = parent->length;
  if (length < kLogicalPathBufferSize - 1) out[length++] = '/';
  CopyText(out + length, kLogicalPathBufferSize - length, own != nullptr ? own : "");
}

// Copies the length bytes of text into a record buffer of size bytes, cut to size - 1 characters
// and terminated, as CopyText does for a text of that length.
void CopyKnownText(char* out, uint32_t size, const char* text, uint32_t length) {
  if (out == nullptr) return;
  const uint32_t kept = length < size - 1 ? length : size - 1;
  std::memcpy(out, text, kept);
  out[kept] = '\0';
}

// The record's path and name from the element's path, translated, or its special path when it
// has one; the name is the part after the last slash, that of the output path when there is one.
// hasPath tells whether the element has a path. False when memory for a translation ran out.
[[nodiscard]] bool FillPath(const FsElement& element, const SharedString& id, bool hasPath,
                            ElementInfo* record, DriveTranslator* drives) {
  if (!hasPath && !element.HasPath(kSpecialPathSlot)) return true;
  char buffer[kPathRoom + DriveTranslator::kSlack];
  SpilledText spill;
  // Writes the translated path of slot and, when it has a slash, the part after the last one as
  // the name, or else, with wholeAsName, the whole path. False when memory for it ran out.
  const auto fill = [&](int slot, bool wholeAsName) {
    const TranslatedText translated =
        drives->Translate(id.CStr(), element.PathText(slot), buffer, sizeof buffer, &spill);
    const char* const text = translated.text;
    if (text == nullptr) return false;
    const uint32_t length = translated.length;
    const int32_t lastSlash = translated.lastSlash;
    CopyKnownText(record->path, kPathBufferSize, text, length);
    if (lastSlash >= 0) {
      const auto after = static_cast<uint32_t>(lastSlash) + 1;
      CopyKnownText(record->name, kNameBufferSize, text + after, length - after);
    } else if (wholeAsName) {
      CopyKnownText(record->name, kNameBufferSize, text, length);
    }
    return true;
  };
  if (hasPath && !fill(kPathSlot, false)) return false;
  if (element.HasPath(kOutputPathSlot)) {
    const char* const output = element.PathText(kOutputPathSlot);
    const char* name = AfterLastSlash(output);
    CopyText(record->name, kNameBufferSize, name != nullptr ? name : output);
  }
  return !element.HasPath(kSpecialPathSlot) || fill(kSpecialPathSlot, true);
}

// What the fill pass knows of a listed element before writing its record.
struct Listed {
  FsTree::Node* node;
  const char* textId;  // the text of the element's entry, null when the map lacks it
  uint32_t hash;       // TextHash of the element's id
  bool hasPath;        // the element's path slot is set
};

void Fill(FsTree* tree, const FsElement& element, const Listed& listed, ElementInfo* record,
          ParentPath* parent, LogicalPathCache* cache, DriveTranslator* drives) {
  const SharedString& id = element.Id();
  const char* const textId = listed.textId;
  CopyText(record->id, kIdBufferSize, id.CStr());
  if (!FillPath(element, id, listed.hasPath, record, drives)) parent->failed = true;
  FillLogicalPath(tree, id, listed.hash, textId, record, parent, cache);
  const uint16_t level = element.GetAccessLevel();
  record->accessLevel = level <= 7 ? level : 0;
  record->deviceType = DeviceType(element.TypeText());
  record->kind = (element.IsDirectory() ? 1 : 0) + (element.IsFile() ? 2 : 0);
}

}  // namespace

bool IsListed(const FsElement& element) {
  return !element.HasUpDirectoryId() && IsVisible(element);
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
  return FillElementInfos(tree, records, capacity, index, nullptr);
}

int32_t FillElementInfos(FsTree* tree, ElementInfo* records, uint32_t capacity, uint32_t* index,
                         LogicalPathCache* cache) {
  if (tree == nullptr || records == nullptr || capacity == 0) return kNotLoaded;
  if (tree->GoFirstSibling() != kTreeOk) return 0;
  ParentPath parent;
  DriveTranslator drives(State().driveMap);
  StringMap* const textIds = State().textIdMap;
  const ElementIndex* const idIndex = State().elementIndex;
  // The listed elements are taken a batch at a time: first the text id lookups of the whole
  // batch begin, then each is done, then the records are written. In a large description each
  // lookup and each element's paths wait for memory, and so the waits of a batch overlap instead
  // of following each other. The lookups only read the map; an id it lacks is added with Get when
  // its record is written, in the order the records are written.
  constexpr uint32_t kBatch = 16;
  Listed batch[kBatch];
  FsTree::Node* node = tree->GetCursor();
  // The parent level of the paths is looked up for the first record: the cache's slots of the
  // parent and of its parent, where a path kept before is found, and the parent's text id. They
  // are fetched meanwhile.
  FsTree::Node* const up = FsTree::ParentOf(node);
  if (cache != nullptr && up != nullptr) {
    cache->Prefetch(up);
  }
  FsTree::Node* last = node;  // the last node looked at
  while (node != nullptr && *index < capacity) {
    uint32_t count = 0;
    for (; node != nullptr && count < kBatch && *index + count < capacity;
         node = node->NextSibling()) {
      last = node;
      const FsElement* element = node->GetValue();
      if (element == nullptr || !IsListed(*element)) continue;
      // The id is hashed once for the text id map's prefetch, its lookup and its Get, and for
      // the id index, whose slot of a directory's id is fetched: the caller mostly lists that
      // directory next.
      const uint32_t hash = TextHash(element->Id().CStr());
      batch[count++] = {node, nullptr, hash, false};
      if (textIds != nullptr) textIds->PrefetchHashed(hash);
      if (idIndex != nullptr && element->IsDirectory()) idIndex->Prefetch(hash);
    }
    for (uint32_t i = 0; i < count; ++i) {
      const FsElement& element = *batch[i].node->GetValue();
      const SharedString* entry =
          textIds != nullptr ? textIds->Lookup(element.Id().CStr(), batch[i].hash) : nullptr;
      batch[i].textId = entry != nullptr ? entry->CStr() : nullptr;
      // Reading whether the element has a path brings the path's text in.
      batch[i].hasPath = element.HasPath(kPathSlot);
    }
    for (uint32_t i = 0; i < count; ++i) {
      static_cast<void>(tree->SetCursor(batch[i].node));  // a node of the list
      const FsElement& element = *batch[i].node->GetValue();
      Fill(tree, element, batch[i], &records[*index], &parent, cache, &drives);
      ++*index;
    }
  }
  // Where the walk of the list leaves the cursor: on the node after the last record written
  // when the records ran out before the list, otherwise on the last sibling.
  static_cast<void>(tree->SetCursor(node != nullptr ? node : last));  // nodes of the list
  return parent.failed ? kOutOfMemory : 0;
}

int32_t BuildLogicalPath(FsTree* tree, SharedString* out) {
  if (tree == nullptr) return kNotLoaded;
  out->Clear();
  FsTree::Node* const saved = tree->GetCursor();
  if (saved == nullptr) return 0;
  // The depth is taken once and counted down while climbing, so that a deep element costs one
  // walk to the top, not one per level.
  uint32_t depth = 0;
  static_cast<void>(tree->GetDepth(&depth, nullptr));  // the cursor is in the tree
  const char* texts[kCollectedLevels];
  const uint32_t levels = CollectTextIds(saved, depth, texts);
  // An append that finds no memory leaves the text as it was: the length tells of it.
  uint32_t length = 0;
  const auto whole = [out, &length] {
    if (out->Length() == length) return true;
    out->Clear();
    return false;
  };
  if (levels != 0) {
    for (uint32_t i = levels; i-- > 0;) {
      out->Append('/');
      out->Append(texts[i]);
      length += 1 + static_cast<uint32_t>(std::strlen(texts[i]));
    }
    return whole() ? 0 : kOutOfMemory;
  }
  StringStack components;
  StringMap* textIds = State().textIdMap;
  for (FsTree::Node* node = saved; node != nullptr; node = FsTree::ParentOf(node), --depth) {
    const SharedString* textId = textIds != nullptr && node->GetValue() != nullptr
                                     ? textIds->Get(node->GetValue()->GetId())
                                     : nullptr;
    // A level the stack cannot take would be missing from the path: the path is not had then.
    if (!components.Push(textId != nullptr ? *textId : SharedString())) return kOutOfMemory;
    if (depth <= 1) break;
  }
  SharedString component;
  while (components.Pop(&component)) {
    out->Append('/');
    out->Append(component.CStr());
    length += 1 + component.Length();
  }
  static_cast<void>(tree->SetCursor(saved));  // where it was
  return whole() ? 0 : kOutOfMemory;
}

}  // namespace cncfs
