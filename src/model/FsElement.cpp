/*
 * Keeps an element's texts as reference-counted blocks and its kind as flag bits. The constructors
 * derive the flags from the type word and the class; the setters hand text blocks to the element,
 * two in fields of their own and the rarely set ones in a side block made on demand. Getters hand
 * out shared references. Settle later moves whatever is still on the heap into a load's arena,
 * after which the destructor need not run.
 */
#include "FsElement.h"

#include <cstring>
#include <utility>

#include "LoadArena.h"
#include "Memory.h"

namespace cncfs {

namespace {

// One word may set several bits: "USB" also counts as CF, giving 0x2 | 0x8 = 0xA.
const struct {
  const char* word;
  uint32_t bits;
} kDevices[] = {{"USB", FlagUsb | FlagCf}, {"NCK", FlagNck}, {"PLC", FlagPlc}, {"CF", FlagCf},
                {"RS232", FlagRs232},      {"DPX", FlagDpx}};

}  // namespace

bool IsKnownTypeWord(const SharedString& w) {
  if (w.Compare("VIRT", 0) == 0) return true;
  for (const auto& device : kDevices) {
    if (w.Compare(device.word, 0) == 0) return true;
  }
  return false;
}

FsElement::FsElement(const SharedString& w) {
  // Most type words are none of these: their first letter tells.
  const char initial = w.CStr()[0];
  // "ROOT" passes the letter test at "RS232" but fails the full comparison, so it gets no device
  // flag. An empty word matches no letter.
  for (const auto& device : kDevices) {
    if (initial == device.word[0] && w.Compare(device.word, 0) == 0) {
      flags_ |= device.bits;
      break;
    }
  }
}

bool FsElement::SetId(const SharedString& name) {
  return TakeId(SharedString(name));
}

bool FsElement::TakeId(SharedString&& name) {
  // Enclosing comes first, so a failure returns before id_ is touched.
  if (!name.Enclose('{', '}')) return false;
  id_ = std::move(name);
  return true;
}

FsElement::~FsElement() {
  Release(&type_);
  Release(&path_);
  if (rare_ == nullptr) return;
  // The texts are released wherever the side block lives; only a block from the heap is freed
  // here.
  for (StringBuffer*& block : rare_->blocks) Release(&block);
  if (!rareInArena_) MemoryFree(rare_);
}

void FsElement::Hold(StringBuffer** held, const SharedString& text) {
  // The copy takes its reference before the old block is released, so storing a text that shares
  // the held block does not free it.
  SharedString copy(text);
  StringBuffer* block = copy.Detach();
  Release(held);
  *held = block;
}

SharedString FsElement::Share(StringBuffer* held) {
  StringBuffer* block = nullptr;
  ShareInto(held, &block);
  return SharedString::Adopt(block);
}

// Takes over the caller's reference to block on every path. A null block clears the slot when the
// side block exists.
bool FsElement::StoreRare(int index, StringBuffer* block) {
  if (rare_ == nullptr) {
    // A text without block is what every slot reads while there is no side block.
    if (block == nullptr) return true;
    rare_ = static_cast<RareTexts*>(MemoryAllocate(sizeof(RareTexts)));
    if (rare_ == nullptr) {
      Release(&block);
      return false;
    }
    // The new memory holds no meaningful pointers, and the Release below reads the slot before it
    // is filled.
    for (StringBuffer*& held : rare_->blocks) held = nullptr;
    rareInArena_ = false;
  }
  Release(&rare_->blocks[index]);
  rare_->blocks[index] = block;
  return true;
}

void FsElement::SetType(const SharedString& text) {
  Hold(&type_, text);
}

bool FsElement::StoreExtension(const SharedString& text) {
  return StoreRare(kRareExtension, SharedString(text).Detach());
}

void FsElement::SetExtension(const SharedString& text) {
  static_cast<void>(StoreExtension(text));  // a text not kept leaves the slot as it was
}

bool FsElement::StorePath(SharedString&& text, int slot) {
  if (slot < 0 || slot >= kPathSlots) return true;
  StringBuffer* block = text.Detach();
  // Slots 1 to 4 go to side block entries 0 to 3: "def_path", slot 4, lands at 0 + 4 - 1 = 3, just
  // before the extension at 4.
  if (slot != kPathSlot) return StoreRare(kRarePaths + slot - 1, block);
  Release(&path_);
  path_ = block;
  return true;
}

bool FsElement::StorePath(const SharedString& text, int slot) {
  return StorePath(SharedString(text), slot);
}

void FsElement::SetPath(const SharedString& text, int slot) {
  static_cast<void>(StorePath(text, slot));  // a text not kept leaves the slot as it was
}

bool FsElement::StoreRecycle(const SharedString& text) {
  return StoreRare(kRareRecycle, SharedString(text).Detach());
}

void FsElement::SetRecycle(const SharedString& text) {
  static_cast<void>(StoreRecycle(text));  // a text not kept leaves the slot as it was
}

void FsElement::SetAccessLevel(int level) {
  accessLevel_ = static_cast<uint16_t>(level);
}

void FsElement::AddFlags(uint32_t bits) {
  flags_ |= bits;
}

bool FsElement::IsDirectory() const {
  return (flags_ & FlagDirectory) != 0;
}

bool FsElement::IsFile() const {
  return (flags_ & FlagFile) != 0;
}

// A slot holding an empty text counts as unset, just like one without a block.
bool FsElement::HasPath(int slot) const {
  return slot >= 0 && slot < kPathSlots && !IsEmptyBlock(PathBlock(slot));
}

// An out-of-range slot also falls back to slot 0, which may itself be empty.
SharedString FsElement::GetPath(int slot) const {
  return Share(HasPath(slot) ? const_cast<StringBuffer*>(PathBlock(slot)) : path_);
}

namespace {

// SharedString::Settle for a text held as its block. Most texts of a load are made in its arena
// already: those are told at once.
[[nodiscard]] bool SettleBlock(StringBuffer** held, LoadArena* arena) {
  if (*held == nullptr || (*held)->inArena) return true;
  // The element's reference moves into text and back out, even on failure, because settling may
  // put another block in its place.
  SharedString text = SharedString::Adopt(*held);
  const bool settled = text.Settle(arena);
  *held = text.Detach();
  return settled;
}

}  // namespace

// Stops at the first failure. A later call skips what is already settled and goes on with the
// rest.
bool FsElement::Settle(LoadArena* arena) {
  if ((!id_.IsSettled() && !id_.Settle(arena)) || !SettleBlock(&type_, arena) ||
      !SettleBlock(&path_, arena)) {
    return false;
  }
  if (rare_ == nullptr) return true;
  for (StringBuffer*& block : rare_->blocks) {
    if (!SettleBlock(&block, arena)) return false;
  }
  if (rareInArena_) return true;
  void* place = arena->Allocate(sizeof(RareTexts), LoadArena::kObjects);
  if (place == nullptr) return false;
  // The six pointers move together with their references, so the old side block is freed without
  // releasing its texts.
  std::memcpy(place, rare_, sizeof(RareTexts));
  MemoryFree(rare_);
  rare_ = static_cast<RareTexts*>(place);
  rareInArena_ = true;
  return true;
}

SharedString FsElement::GetId() const {
  return id_;
}

SharedString FsElement::GetType() const {
  return Share(type_);
}

uint16_t FsElement::GetAccessLevel() const {
  return accessLevel_;
}

FsDirectory::FsDirectory(const SharedString& w) : FsElement(w) {
  AddFlags(FlagDirectory);
  // The root ends up with 0x200 | 0x200000 | 0x1 = 0x200201.
  if (w.Compare("ROOT", 0) == 0) AddFlags(FlagRoot | FlagValid);
}

FsContainer::FsContainer(const SharedString& w) : FsDirectory(w) {
  AddFlags(FlagContainer);
}

FsUpDirectory::FsUpDirectory(const SharedString& w) : FsDirectory(w) {
  AddFlags(FlagUpDirectory | FlagValid);
  // Without memory for the id the element has none, which AddUpDirectory refuses.
  static_cast<void>(SetId("KvDirUp"));
}

// Unlike SetId, ShareId adds no braces, so id has to arrive already enclosed.
FsUpDirectory::FsUpDirectory(const SharedString& w, const SharedString& id) : FsDirectory(w) {
  AddFlags(FlagUpDirectory | FlagValid);
  ShareId(id);
}

FsFile::FsFile(const SharedString& w) : FsElement(w) {
  AddFlags(FlagFile);
}

}  // namespace cncfs
