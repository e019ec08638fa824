#include "ElementIndex.h"

#include <cstring>
#include <new>

#include "Memory.h"

namespace cncfs {

namespace {

// Fewest slots of an index.
constexpr uint32_t kMinimumSlots = 16;

uint32_t HashOf(const char* text) {
  uint32_t hash = 2166136261u;
  for (const char* c = text; *c != '\0'; ++c) {
    hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  }
  return hash;
}

bool HasId(const FsTree::Node* node, const char* id) {
  return std::strcmp(node->GetValue()->Id().CStr(), id) == 0;
}

}  // namespace

ElementIndex* ElementIndex::Build(const FsTree& tree) {
  const FsTree::Node* const top = tree.Root();
  if (top == nullptr) return nullptr;
  // At most every node is entered; twice as many slots keep the table at most half full.
  uint32_t wanted = 0;
  if (!CheckedMultiply(tree.Count(), 2, &wanted)) return nullptr;
  uint32_t slots = kMinimumSlots;
  while (slots < wanted) {
    if (!CheckedMultiply(slots, 2, &slots)) return nullptr;
  }
  uint32_t bytes = 0;
  if (!CheckedMultiply(slots, static_cast<uint32_t>(sizeof(Slot)), &bytes)) return nullptr;
  void* storage = MemoryAllocate(sizeof(ElementIndex));
  if (storage == nullptr) return nullptr;
  auto* index = new (storage) ElementIndex();
  index->slots_ = static_cast<Slot*>(MemoryAllocate(bytes));
  if (index->slots_ == nullptr) {
    Destroy(index);
    return nullptr;
  }
  std::memset(static_cast<void*>(index->slots_), 0, bytes);
  index->tree_ = &tree;
  index->nodeCount_ = tree.Count();
  index->mask_ = slots - 1;

  // The walk of FindElementById: pre-order from the root's first child, past up-directory
  // elements and into directories only, never above the root. An id met again is left out, so
  // that each id keeps the first node that has it.
  FsTree::Node* node = top->FirstChild();
  while (node != nullptr) {
    const FsElement* element = node->GetValue();
    if (element != nullptr) {
      if (!element->HasUpDirectoryId()) {
        index->Enter(node, element->Id().CStr());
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
  return index;
}

void ElementIndex::Destroy(ElementIndex* index) {
  if (index == nullptr) return;
  MemoryFree(index->slots_);
  index->~ElementIndex();
  MemoryFree(index);
}

void ElementIndex::Enter(FsTree::Node* node, const char* id) {
  const uint32_t hash = HashOf(id);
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
  const uint32_t hash = HashOf(id);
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
