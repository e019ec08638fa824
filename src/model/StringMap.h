// StringMap: a dictionary from strings to strings in insertion order; every lookup finds the
// first entry with its key, compared case-sensitively. Its stream form is the drive-map file.
#pragma once

#include <cstdint>

#include "SharedString.h"
#include "StringPair.h"

namespace cncfs {

class StringMap {
 public:
  StringMap() = default;
  StringMap(const StringMap&) = delete;
  StringMap& operator=(const StringMap&) = delete;

  // Replaces the entries by those of the stream, in stream order, without a duplicate check.
  // Reading ends with the data: the map holds no more entries than the stream really held. 0, or
  // kOutOfMemory when memory for the entries ran out (the map holds those read before).
  [[nodiscard]] virtual int32_t Load(InputStream& in);
  // Capacity and count of the entry list, then key and value of each entry.
  virtual void Save(OutputStream& out) const;
  virtual ~StringMap();
  // The value of the first entry with key; the empty value when there is none.
  virtual const SharedString& Find(const SharedString& key) const;
  // The value of the first entry with key (null is taken as the empty key), or null when there
  // is none: Find for a key that is no string yet, without making one.
  const SharedString* Lookup(const char* key) const;
  // Lookup of a key whose TextHash the caller has already taken, as hash: a caller that
  // prefetches a key's slot and looks it up later hashes it once.
  const SharedString* Lookup(const char* key, uint32_t hash) const;
  // Starts bringing the index slot where a lookup of key begins into the processor's cache, so
  // that a lookup of key soon after waits less for memory. Changes nothing.
  void Prefetch(const char* key) const;
  // Prefetch of the key whose TextHash is hash.
  void PrefetchHashed(uint32_t hash) const;
  // The value of the first entry with key, writable; a missing key is appended with an empty
  // value. Null only when memory ran out.
  virtual SharedString* Get(const SharedString& key);
  // Get of a key whose TextHash is hash.
  SharedString* Get(const SharedString& key, uint32_t hash);
  // Same entries in the same order.
  [[nodiscard]] virtual bool Equals(const StringMap& other) const;
  // Index 0 .. Count - 1; a writable form is null for an index out of range.
  virtual SharedString* ValueAt(uint32_t index);
  virtual const SharedString& ValueAt(uint32_t index) const;
  virtual SharedString* KeyAt(uint32_t index);
  virtual const SharedString& KeyAt(uint32_t index) const;
  [[nodiscard]] virtual bool Contains(const SharedString& key) const;
  // False, changing nothing, when key is present or memory ran out.
  [[nodiscard]] virtual bool Insert(const SharedString& key, const SharedString& value);
  // Appends key and value, moved in, without looking for the key. Many entries appended so and
  // then checked together by KeepUntilRepeated cost less than as many Inserts: on a large map
  // each Insert waits for its index slot to come from memory, while the check fetches the slots
  // of the entries ahead as it goes. Until that check nothing but appends and the check may use
  // the map. False, changing nothing, when memory ran out.
  [[nodiscard]] bool AppendUnchecked(SharedString& key, SharedString& value);
  // Checks the entries from index from on, in order, as Inserts of them would have: keeps those
  // before the first whose key an earlier entry holds, and removes that one and every one after
  // it. False when it removed any.
  [[nodiscard]] bool KeepUntilRepeated(uint32_t from);
  // Makes room for count entries in all, in the entry list and in the index that
  // KeepUntilRepeated builds, so that the appends up to that count need no growth: each growth
  // copies the entries into a new block and places the index anew. Changes no entry; false, with
  // nothing reserved, when memory for the list ran out (appends then grow it as they need).
  [[nodiscard]] bool Reserve(uint32_t count);
  virtual void Clear();
  virtual uint32_t Count() const;
  // Settles the key and value of every entry that Insert or AppendUnchecked adds from now on in
  // arena, which must outlive the map (an entry whose texts cannot be settled is not added, as
  // when memory ran out). As long as every entry was added so, clearing or destroying the map
  // forgets the entries without releasing their strings, which frees nothing.
  void UseArena(LoadArena* arena);
  // Removes the entry at index and returns its value; the empty value for an index out of range.
  virtual SharedString TakeAt(uint32_t index);
  // Removes the first entry with key and returns its value; the empty value when there is none.
  virtual SharedString Take(const SharedString& key);

 private:
  // One slot of the hash index: entry index + 1 (0 for a free slot) and the hash of its key,
  // which settles most probes without reading the key.
  struct Slot {
    uint32_t entry;
    uint32_t hash;
  };

  // The hash a search for key needs: its TextHash when the map is large enough to be searched
  // through the index, otherwise 0, which a linear search does not read.
  uint32_t HashFor(const char* key) const;
  // Index of the first entry with key, or -1; the key's hash is hash.
  int64_t IndexOf(const char* key, uint32_t hash) const;
  int64_t IndexOf(const char* key) const;
  // IndexOf through the index, which must be there, or by comparing the first count entries.
  int64_t Probe(const char* key, uint32_t hash) const;
  int64_t Scan(uint32_t count, const char* key) const;
  // Whether one of the first count entries has key, whose hash is hash, when the index holds no
  // more than those entries.
  [[nodiscard]] bool HeldBefore(uint32_t count, const char* key, uint32_t hash) const;
  // The hash index over the keys, the first entry of each key only. Small maps are searched
  // linearly; a large one gets the index at its first lookup and keeps it, growing it, while
  // entries are appended. Removing or loading entries, or handing out a key for writing, drops
  // it, to be built again when next needed.
  [[nodiscard]] bool BuildIndex() const { return BuildIndex(entries_.Count(), entries_.Count()); }
  // An index of the first count entries, with slots enough for room entries.
  [[nodiscard]] bool BuildIndex(uint32_t count, uint32_t room) const;
  // Enters the entry just appended at index, whose key's hash is hash.
  void IndexAppended(uint32_t index, uint32_t hash) const;
  void DropIndex() const;
  // Doubles the slots, placing every entry anew by its stored hash; false, with the index
  // dropped, when memory for them ran out.
  [[nodiscard]] bool GrowIndex() const;
  static void Place(Slot* slots, uint32_t count, Slot slot);

  // Forgets the entries: without releasing their strings when all of them are settled.
  void DropEntries();

  StringPairList entries_;
  StringPair fallback_;
  LoadArena* arena_ = nullptr;
  bool settled_ = false;  // every entry's texts are settled in arena_
  mutable Slot* slots_ = nullptr;
  mutable uint32_t slotCount_ = 0;  // a power of two; 0 without index
  uint32_t reserved_ = 0;           // the entries Reserve made room for
};

}  // namespace cncfs
