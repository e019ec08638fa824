#include "FsElement.h"

#include <utility>

namespace cncfs {

namespace {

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
  if (!name.Enclose('{', '}')) return false;
  id_ = std::move(name);
  return true;
}

void FsElement::SetType(const SharedString& text) {
  type_ = text;
}

void FsElement::SetExtension(const SharedString& text) {
  extension_ = text;
}

void FsElement::SetPath(const SharedString& text, int slot) {
  if (slot >= 0 && slot < kPathSlots) paths_[slot] = text;
}

void FsElement::SetRecycle(const SharedString& text) {
  recycle_ = text;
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

bool FsElement::HasPath(int slot) const {
  return slot >= 0 && slot < kPathSlots && !paths_[slot].IsEmpty();
}

SharedString FsElement::GetPath(int slot) const {
  return HasPath(slot) ? paths_[slot] : paths_[kPathSlot];
}

bool FsElement::Settle(LoadArena* arena) {
  bool settled = id_.Settle(arena) && type_.Settle(arena) && extension_.Settle(arena) &&
                 recycle_.Settle(arena);
  for (SharedString& path : paths_) settled = settled && path.Settle(arena);
  return settled;
}

SharedString FsElement::GetId() const {
  return id_;
}

SharedString FsElement::GetType() const {
  return type_;
}

uint16_t FsElement::GetAccessLevel() const {
  return accessLevel_;
}

FsDirectory::FsDirectory(const SharedString& w) : FsElement(w) {
  AddFlags(FlagDirectory);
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

FsUpDirectory::FsUpDirectory(const SharedString& w, const SharedString& id) : FsDirectory(w) {
  AddFlags(FlagUpDirectory | FlagValid);
  ShareId(id);
}

FsFile::FsFile(const SharedString& w) : FsElement(w) {
  AddFlags(FlagFile);
}

}  // namespace cncfs
