#include "ElementIndex.h"

#include <cstring>
#include <new>

#include "Memory.h"
#include "TextHash.h"

namespace cncfs {

namespace {

// Fewest slots of an index.
constexpr uint32_t kMinimumSlots = 16;

bool HasId(const FsTree::Node* node, const char* id) {
  return std::strcmp(node->GetValue()->Id().CStr(), id) == 0;
}

}  // namespace

ElementIndex* ElementIndex::Build(const FsTree& tree, LoadArena* arena) {
  const FsTree::Node* const top = tree.Root();
  if (top == nullptr) return nullptr;
  // At most every node is entered, and in a built tree a fifth of them or more are up-directory
  // elements, which are not: half as many slots again keep the table at most two thirds full,
  // nearer one half. A table of a large tree is much larger than the processor's caches, so that
  // nearly every lookup waits for memory; the fewer pages it spans, the less often that wait
  // includes a walk of the page tables as well.
  uint32_t wanted = 0;
  if (!CheckedAdd(tree.Count(), tree.Count() / 2, &wanted)) return nullptr;
  uint32_t slots = kMinimumSlots;
  while (slots < wanted) {
    if (!CheckedMultiply(slots, 2, &slots)) return nullptr;
  }
  // The index and its slots are one block, so that a failed build leaves nothing behind, in an
  // arena as on the heap.
  constexpr auto kHead = static_cast<uint32_t>((sizeof(ElementIndex) + alignof(Slot) - 1) /
                                               alignof(Slot) * alignof(Slot));
  uint32_t bytes = 0;
  uint32_t total = 0;
  if (!CheckedMultiply(slots, static_cast<uint32_t>(sizeof(Slot)), &bytes) ||
      !CheckedAdd(bytes, kHead, &total)) {
    return nullptr;
  }
  void* storage =
      arena != nullptr ? arena->Allocate(total, LoadArena::kObjects) : MemoryAllocate(total);
  if (storage == nullptr) return nullptr;
  auto* index = new (storage) ElementIndex();
  index->inArena_ = arena != nullptr;
  index->slots_ = reinterpret_cast<Slot*>(static_cast<unsigned char*>(storage) + kHead);
  // The slots of a large tree span many megabytes.
  AdviseLargePages(index->slots_, bytes);
  std::memset(static_cast<void*>(index->slots_), 0, bytes);
  index->tree_ = &tree;
  index->nodeCount_ = tree.Count();
  index->mask_ = slots - 1;

  // The walk of FindElementById: pre-order from the root's first child, past up-directory
  // elements and into directories only, never above the root. An id met again is left out, so
  // that each id keeps the first node that has it. The nodes are entered in the walk's order a
  // few at a time, their slots fetched into the cache first: in a large tree nearly every slot
  // is a cache miss, and the misses of a few entries then overlap.
  struct Waiting {
    FsTree::Node* node;
    const char* id;
    uint32_t hash;
  };
  constexpr uint32_t kAhead = 16;
  Waiting waiting[kAhead];
  uint32_t count = 0;
  const auto enterWaiting = [&] {
    for (uint32_t i = 0; i < count; ++i) {
      index->Enter(waiting[i].node, waiting[i].id, waiting[i].hash);
    }
    count = 0;
  };
  FsTree::Node* node = top->FirstChild();
  while (node != nullptr) {
    // The element of the node the walk most likely comes to next is fetched meanwhile.
    const FsTree::Node* ahead =
        node->FirstChild() != nullptr ? node->FirstChild() : node->NextSibling();
    if (ahead != nullptr) __builtin_prefetch(ahead->GetValue());
    const FsElement* element = node->GetValue();
    if (element != nullptr) {
      if (!element->HasUpDirectoryId()) {
        const char* id = element->Id().CStr();
        const uint32_t hash = TextHash(id);
        __builtin_prefetch(&index->slots_[hash & index->mask_], 1);
        waiting[count++] = {node, id, hash};
        if (count == kAhead) enterWaiting();
        if (element->IsDirectory() && node->FirstChild() != nullptr) {
          node = node->FirstChild();
          continue;
        }
      }
    }
    while (node != nullptr && node->NextSibling() == nullptr) {
      node = node->Parent();
      if (node == top) node = nullptr;
    }
    if (node != nullptr) node = node->NextSibling();
  }
  enterWaiting();
  return index;
}

void ElementIndex::Destroy(ElementIndex* index) {
  if (index == nullptr) return;
  const bool inArena = index->inArena_;
  index->~ElementIndex();
  if (!inArena) MemoryFree(index);
}

void ElementIndex::Enter(FsTree::Node* node, const char* id, uint32_t hash) {
  for (uint32_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
    Slot& entry = slots_[slot];
    if (entry.node == nullptr) {
      entry.node = node;
      entry.hash = hash;
      return;
    }
    if (entry.hash == hash && HasId(entry.node, id)) return;
  }
}

FsTree::Node* ElementIndex::Find(const char* id) const {
  if (id == nullptr) return nullptr;
  const uint32_t hash = TextHash(id);
  for (uint32_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
    const Slot& entry = slots_[slot];
    if (entry.node == nullptr) return nullptr;
    if (entry.hash == hash && HasId(entry.node, id)) return entry.node;
  }
}

bool ElementIndex::Indexes(const FsTree& tree) const {
  return tree_ == &tree && nodeCount_ == tree.Count();
}

}  // namespace cncfs
