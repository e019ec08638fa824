/*
 * Keeps pairs in a list in insertion order and, from 32 entries on, finds keys through an
 * open-addressed hash index of entry numbers. Lookups by key go through IndexOf, which builds the
 * index on demand and falls back to a linear scan when there is no memory for it. The index is
 * only a cache, so dropping it costs time but no data; since const lookups may build it, they
 * write shared members too. Separately, settled_ records whether the entries can be forgotten
 * without releasing their strings. Bulk loads run Reserve, AppendUnchecked for each pair, then
 * KeepUntilRepeated.
 */
#include "StringMap.h"

#include <cstring>
#include <utility>

#include "Memory.h"
#include "TextHash.h"

namespace cncfs {

namespace {

// The least a pair takes in a stream: two strings of a capacity and a length each.
constexpr uint32_t kMinimumPairBytes = 16;
// Maps with fewer entries are searched linearly.
constexpr uint32_t kIndexedFrom = 32;

}  // namespace

StringMap::~StringMap() {
  DropIndex();
  DropEntries();
}

void StringMap::UseArena(LoadArena* arena) {
  // Entries already held count as settled only if they were settled in this same arena. An empty
  // map has none that could contradict the flag, so it starts out settled.
  settled_ = arena != nullptr && ((arena == arena_ && settled_) || entries_.Count() == 0);
  arena_ = arena;
}

void StringMap::DropEntries() {
  if (settled_) {
    entries_.Abandon();
  } else {
    entries_.Clear();
  }
  settled_ = arena_ != nullptr;
}

void StringMap::DropIndex() const {
  MemoryFree(slots_);
  slots_ = nullptr;
  slotCount_ = 0;
}

bool StringMap::BuildIndex(uint32_t count, uint32_t room) const {
  // At least two slots per entry keep the index no more than half full: room for 100 entries takes
  // 64, 128, then 256 slots. The bound in the loop stops the doubling before it would wrap to 0.
  uint32_t slots = 64;
  while (slots < 2 * static_cast<uint64_t>(room) && slots < 0x80000000u) slots *= 2;
  uint32_t bytes = 0;
  if (!CheckedMultiply(slots, sizeof(Slot), &bytes)) return false;
  slots_ = static_cast<Slot*>(MemoryAllocate(bytes));
  if (slots_ == nullptr) return false;
  // The slots of a large map span many megabytes.
  AdviseLargePages(slots_, bytes);
  // Zeroed slots are free ones, which is why Slot stores the entry index plus 1.
  std::memset(slots_, 0, bytes);
  slotCount_ = slots;
  for (uint32_t i = 0; i < count; ++i) {
    const char* key = entries_.At(i).key.CStr();
    const uint32_t hash = TextHash(key);
    // With slots_ and slotCount_ already set, HeldBefore probes the part built so far. A repeated
    // key is skipped, so the index leads to its first entry.
    if (!HeldBefore(i, key, hash)) Place(slots_, slotCount_, Slot{i + 1, hash});
  }
  return true;
}

void StringMap::Place(Slot* slots, uint32_t count, Slot slot) {
  // The slot count is a power of two, so the mask acts as a remainder: hash 130 in 64 slots starts
  // at 2 and moves on to 3 if that is taken. The search ends because the index is kept at most
  // half full.
  uint32_t at = slot.hash & (count - 1);
  while (slots[at].entry != 0) at = (at + 1) & (count - 1);
  slots[at] = slot;
}

bool StringMap::GrowIndex() const {
  uint32_t slots = 0;
  uint32_t bytes = 0;
  if (slotCount_ >= 0x80000000u || !CheckedMultiply(slotCount_, 2, &slots) ||
      !CheckedMultiply(slots, sizeof(Slot), &bytes)) {
    // An index without the entry being added would report its key as missing, so it is dropped
    // rather than kept at the old size.
    DropIndex();
    return false;
  }
  Slot* grown = static_cast<Slot*>(MemoryAllocate(bytes));
  if (grown == nullptr) {
    DropIndex();
    return false;
  }
  AdviseLargePages(grown, bytes);
  std::memset(grown, 0, bytes);
  for (uint32_t i = 0; i < slotCount_; ++i) {
    if (slots_[i].entry != 0) Place(grown, slots, slots_[i]);
  }
  MemoryFree(slots_);
  slots_ = grown;
  slotCount_ = slots;
  return true;
}

// Enters entry index, whose key no earlier entry has; grows the index when it gets too full.
void StringMap::IndexAppended(uint32_t index, uint32_t hash) const {
  if (slots_ == nullptr) return;
  // Counts all entries up to this one, repeated keys included, so it never underestimates the
  // slots in use. With 64 slots, index 31 still fits (64 > 64 is false) and index 32 doubles them.
  if (2 * static_cast<uint64_t>(index + 1) > slotCount_ && !GrowIndex()) return;
  Place(slots_, slotCount_, Slot{index + 1, hash});
}

int32_t StringMap::Load(InputStream& in) {
  DropIndex();
  reserved_ = 0;
  settled_ = false;
  return entries_.LoadElements(in, kMinimumPairBytes, true) ? kOk : kOutOfMemory;
}

void StringMap::Save(OutputStream& out) const {
  entries_.Save(out);
}

uint32_t StringMap::HashFor(const char* key) const {
  // IndexOf uses the same threshold, so the 0 given for a small map never reaches Probe.
  return entries_.Count() >= kIndexedFrom ? TextHash(key) : 0;
}

int64_t StringMap::IndexOf(const char* key) const {
  return IndexOf(key, HashFor(key));
}

int64_t StringMap::IndexOf(const char* key, uint32_t hash) const {
  if (entries_.Count() >= kIndexedFrom && (slots_ != nullptr || BuildIndex())) {
    return Probe(key, hash);
  }
  return Scan(entries_.Count(), key);
}

int64_t StringMap::Probe(const char* key, uint32_t hash) const {
  for (uint32_t slot = hash & (slotCount_ - 1);; slot = (slot + 1) & (slotCount_ - 1)) {
    const Slot& at = slots_[slot];
    // A free slot proves the key absent, because slots are never freed one by one: a removal
    // through TakeAt drops the whole index.
    if (at.entry == 0) return -1;
    if (at.hash == hash && entries_.At(at.entry - 1).key.Compare(key, 0) == 0) {
      return at.entry - 1;
    }
  }
}

int64_t StringMap::Scan(uint32_t count, const char* key) const {
  for (uint32_t i = 0; i < count; ++i) {
    if (entries_.At(i).key.Compare(key, 0) == 0) return i;
  }
  return -1;
}

bool StringMap::HeldBefore(uint32_t count, const char* key, uint32_t hash) const {
  // Probe takes no account of count, so the index must not yet hold the entry being checked, or
  // the entry would find itself.
  return (slots_ != nullptr ? Probe(key, hash) : Scan(count, key)) >= 0;
}

void StringMap::Prefetch(const char* key) const {
  if (slots_ != nullptr && key != nullptr) PrefetchHashed(TextHash(key));
}

void StringMap::PrefetchHashed(uint32_t hash) const {
  if (slots_ != nullptr) __builtin_prefetch(&slots_[hash & (slotCount_ - 1)]);
}

const SharedString& StringMap::Find(const SharedString& key) const {
  const SharedString* value = Lookup(key.CStr());
  return value != nullptr ? *value : fallback_.value;
}

const SharedString* StringMap::Lookup(const char* key) const {
  key = key != nullptr ? key : "";
  return Lookup(key, HashFor(key));
}

const SharedString* StringMap::Lookup(const char* key, uint32_t hash) const {
  const int64_t index = IndexOf(key != nullptr ? key : "", hash);
  return index < 0 ? nullptr : &entries_.At(static_cast<uint32_t>(index)).value;
}

SharedString* StringMap::Get(const SharedString& key) {
  return Get(key, TextHash(key.CStr()));
}

// The pointer leads into the entry list, whose growth copies the entries to a new block, so it
// must not be kept across later appends.
SharedString* StringMap::Get(const SharedString& key, uint32_t hash) {
  int64_t index = IndexOf(key.CStr(), hash);
  settled_ = false;  // the caller may write the value
  if (index < 0) {
    StringPair entry(key, SharedString());
    index = entries_.AppendTaking(entry);
    if (index < 0) return nullptr;
    IndexAppended(static_cast<uint32_t>(index), hash);
  }
  StringPair* entry = entries_.MutableAt(static_cast<uint32_t>(index));
  return entry != nullptr ? &entry->value : nullptr;
}

bool StringMap::Equals(const StringMap& other) const {
  if (entries_.Count() != other.entries_.Count()) return false;
  for (uint32_t i = 0; i < entries_.Count(); ++i) {
    if (!entries_.At(i).Equals(other.entries_.At(i))) return false;
  }
  return true;
}

SharedString* StringMap::ValueAt(uint32_t index) {
  settled_ = false;  // the caller may write the value
  StringPair* entry = entries_.MutableAt(index);
  return entry != nullptr ? &entry->value : nullptr;
}

const SharedString& StringMap::ValueAt(uint32_t index) const {
  return index < entries_.Count() ? entries_.At(index).value : fallback_.value;
}

SharedString* StringMap::KeyAt(uint32_t index) {
  // A lookup made before the caller writes the key could build the index again from the old text,
  // so the key should be written before the map is next searched.
  DropIndex();  // the caller may change the key
  settled_ = false;
  StringPair* entry = entries_.MutableAt(index);
  return entry != nullptr ? &entry->key : nullptr;
}

const SharedString& StringMap::KeyAt(uint32_t index) const {
  return index < entries_.Count() ? entries_.At(index).key : fallback_.key;
}

bool StringMap::Contains(const SharedString& key) const {
  return IndexOf(key.CStr()) >= 0;
}

bool StringMap::Insert(const SharedString& key, const SharedString& value) {
  const uint32_t hash = TextHash(key.CStr());
  if (IndexOf(key.CStr(), hash) >= 0) return false;
  StringPair entry(key, value);
  // Settling comes before the append, so a failure leaves the map unchanged and settled_ stays
  // true for the entries it holds.
  if (arena_ != nullptr && (!entry.key.Settle(arena_) || !entry.value.Settle(arena_))) {
    return false;
  }
  const int32_t index = entries_.AppendTaking(entry);
  if (index < 0) return false;
  IndexAppended(static_cast<uint32_t>(index), hash);
  return true;
}

bool StringMap::AppendUnchecked(SharedString& key, SharedString& value) {
  // The entry is not put into the index here; an existing index lags behind the list until
  // KeepUntilRepeated catches up.
  StringPair entry(std::move(key), std::move(value));
  // The texts of a load are mostly made in its arena already.
  if ((arena_ == nullptr || ((entry.key.IsSettled() || entry.key.Settle(arena_)) &&
                             (entry.value.IsSettled() || entry.value.Settle(arena_)))) &&
      entries_.AppendTaking(entry) >= 0) {
    return true;
  }
  key = std::move(entry.key);
  value = std::move(entry.value);
  return false;
}

bool StringMap::Reserve(uint32_t count) {
  if (count <= entries_.Count()) return true;
  if (!entries_.Reserve(count)) return false;
  reserved_ = count;
  return true;
}

bool StringMap::KeepUntilRepeated(uint32_t from) {
  const uint32_t count = entries_.Count();
  if (from >= count) return true;
  // The index gets the slots for the entries reserved at once.
  const uint32_t room = count > reserved_ ? count : reserved_;
  // The index, which holds the entries before from, gets the slots for all of them now, so that
  // it does not grow during the check and the slots fetched ahead stay where they are. Without
  // the memory for it, or in a small map, the entries are compared one by one.
  if (count >= kIndexedFrom) {
    // Only the entries before from are indexed here; each later one is entered once it has passed
    // its check.
    if (slots_ == nullptr) {
      static_cast<void>(BuildIndex(from, room));
    } else {
      // One doubling may not be enough: for room 1000, 256 slots grow to 512, 1024 and then 2048.
      while (slots_ != nullptr && 2 * static_cast<uint64_t>(room) > slotCount_) {
        static_cast<void>(GrowIndex());  // a growth that fails drops the index
      }
    }
  }
  // The hashes of the next entries, whose slots are on their way into the cache.
  constexpr uint32_t kAhead = 16;
  uint32_t ahead[kAhead];
  const auto fetch = [&](uint32_t i) {
    const uint32_t hash = TextHash(entries_.At(i).key.CStr());
    ahead[i % kAhead] = hash;
    if (slots_ != nullptr) __builtin_prefetch(&slots_[hash & (slotCount_ - 1)]);
  };
  for (uint32_t i = from; i < count && i - from < kAhead; ++i) fetch(i);
  for (uint32_t i = from; i < count; ++i) {
    // The hash must be read before the next fetch, which reuses its place: entry 21 overwrites the
    // hash of entry 5, as both are 5 modulo 16.
    const uint32_t hash = ahead[i % kAhead];
    if (i + kAhead < count) fetch(i + kAhead);
    if (HeldBefore(i, entries_.At(i).key.CStr(), hash)) {
      // Removal runs from the end down to the repeated entry. None of the removed entries was
      // indexed, so the index stays valid: if checking from 100 finds a repeat at 140, entries 100
      // to 139 remain and can still be found.
      while (entries_.Count() > i && entries_.RemoveAt(entries_.Count() - 1, nullptr)) {
      }
      return false;
    }
    IndexAppended(i, hash);
  }
  return true;
}

void StringMap::Clear() {
  DropIndex();
  DropEntries();
  reserved_ = 0;
}

uint32_t StringMap::Count() const {
  return entries_.Count();
}

SharedString StringMap::TakeAt(uint32_t index) {
  StringPair taken;
  if (!entries_.RemoveAt(index, &taken)) return SharedString();
  // The entries after the removed one move down, so the numbers stored in the slots no longer
  // match.
  DropIndex();
  return taken.value;
}

// Only the first match goes. With keys a, b, a, taking a leaves b, a, and the next lookup of a
// finds the former third entry.
SharedString StringMap::Take(const SharedString& key) {
  const int64_t index = IndexOf(key.CStr());
  if (index < 0) return fallback_.value;
  return TakeAt(static_cast<uint32_t>(index));
}

}  // namespace cncfs
