// ObjectArray: a persistent sequence of objects stored contiguously in one reference-counted
// SharedBuffer. Copying an array shares the block; every operation that writes first gives the
// array a private block (copy on write). ObjectList adds list operations, ObjectStack stack
// operations. Room grows 16, 32, 64, ... elements.
//
// Element types provide a default constructor (the empty element), a copy constructor, a
// destructor, Load(InputStream&) (returning kOutOfMemory when memory ran out) and
// Save(OutputStream&) const, and are relocatable: elements are moved bitwise when the block grows
// or InsertAt shifts them.
//
// Stream form: capacity and count as one 4-byte transfer each, then the elements' own forms.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "AtomicCount.h"
#include "Memory.h"
#include "ResultCode.h"
#include "SharedBuffer.h"
#include "Stream.h"

namespace cncfs {

template <typename T>
class ObjectArray {
 public:
  // A new array holds the EmptySharedBuffer: Capacity 0, no element.
  // Allocating no room cannot run out: the EmptySharedBuffer is shared.
  ObjectArray() { static_cast<void>(Allocate(&block_, 0)); }
  // Shares the other array's block; no element is copied.
  ObjectArray(const ObjectArray& other) { ShareInto(other.block_, &block_); }
  // Takes the other array's block; the other array is left without block (no elements).
  ObjectArray(ObjectArray&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  ObjectArray& operator=(const ObjectArray& other) {
    if (this != &other && other.block_ != block_) {
      RemoveAll();
      ShareInto(other.block_, &block_);
    }
    return *this;
  }

  // Replaces the elements by those of the stream. The stored capacity only sizes the first
  // reservation. When room for the stored count cannot be had, the elements that fit are read.
  // 0, or kOutOfMemory when memory for an element ran out; the array then holds the elements read
  // before.
  [[nodiscard]] virtual int32_t Load(InputStream& in) {
    return LoadElements(in, 0) ? kOk : kOutOfMemory;
  }
  virtual void Save(OutputStream& out) const {
    // A failed write shows in the stream's GetError; Save has no result.
    static_cast<void>(WriteUInt32(out, Capacity()));
    static_cast<void>(WriteUInt32(out, BufferCount(block_)));
    // A failed write is the stream's to report (GetError).
    for (uint32_t i = 0; i < BufferCount(block_); ++i) static_cast<void>(At(i).Save(out));
  }
  // Elements that fit in the data area; 0 without block.
  virtual uint32_t Capacity() const {
    return BufferCapacity(block_) / static_cast<uint32_t>(sizeof(T));
  }
  virtual ~ObjectArray() { RemoveAll(); }
  // Element index, 0 <= index < count; the index is not checked.
  virtual const T& At(uint32_t index) const {
    assert(index < BufferCount(block_));
    return Elements()[index];
  }
  // Element index, writable, after the array got a private block; null when index is not below
  // the count or no private block could be had.
  virtual T* MutableAt(uint32_t index) {
    if (index >= BufferCount(block_) || !MakeUnique()) return nullptr;
    return Elements() + index;
  }
  // Destroys the elements when the block is the array's own, and drops the block; a shared block
  // keeps its elements for its other holders.
  virtual void RemoveAll() {
    if (block_ == nullptr) return;
    if (BufferRefs(block_) == 1) DestroyElements();
    Release(&block_);
  }

  // Drops the block as RemoveAll does, but without destroying the elements: for elements that
  // need no destructor, such as pairs whose strings are all settled in an arena.
  void Abandon() {
    if (block_ == nullptr) return;
    if (BufferRefs(block_) == 1) SubtractFromCount(block_, StoredCount());
    Release(&block_);
  }

  // Makes room for n elements; n = 0 doubles the room (16 to start with). False, with the array
  // unchanged, when the room cannot be had.
  [[nodiscard]] bool Reserve(uint32_t n) {
    const uint32_t a = Capacity();
    if (n == 0) n = a > 0 ? (a <= UINT32_MAX / 2 ? 2 * a : UINT32_MAX) : 16;
    if (n <= a && block_ != nullptr) return true;
    uint32_t bytes = 0;
    if (!CheckedMultiply(n, static_cast<uint32_t>(sizeof(T)), &bytes)) return false;
    if (!MakeUnique()) return false;
    return Resize(&block_, bytes) == kOk;
  }
  // Gives the array a private block, copying the elements of a shared one. False when the copy
  // cannot be allocated; the array then still shares its block.
  [[nodiscard]] bool MakeUnique() {
    // A block held by this array alone, which every array being filled has, needs nothing.
    if (block_ == nullptr ||
        (block_ != &EmptySharedBuffer && platform::CountRead(&block_->refs) == 1)) {
      return true;
    }
    SharedBuffer* fresh = nullptr;
    if (PrepareCopy(block_, &fresh) != kOk) return block_ == nullptr || BufferRefs(block_) == 1;
    T* target = static_cast<T*>(BufferData(fresh));
    for (uint32_t i = 0; i < BufferCount(block_); ++i) new (target + i) T(Elements()[i]);
    Release(&block_);
    block_ = fresh;
    return true;
  }

  // Load, for element types whose stream form takes at least minimumRecordBytes (0: no bound).
  // Past the end of the data every further element would be an empty one, so no more elements
  // are made, and no more room reserved, than the bytes the stream still holds can fill. With
  // stopAtEnd no element is made once the stream has no byte left. False when memory for an
  // element, or for the room a bounded count needs, ran out.
  [[nodiscard]] bool LoadElements(InputStream& in, uint32_t minimumRecordBytes,
                                  bool stopAtEnd = false) {
    uint32_t capacity = 0;
    uint32_t count = 0;
    // Bytes the stream does not deliver read as 0, an empty array.
    static_cast<void>(ReadUInt32(in, &capacity));
    static_cast<void>(ReadUInt32(in, &count));
    const uint32_t available =
        minimumRecordBytes == 0 ? InputStream::kUnknownAvailable : in.Available();
    if (available != InputStream::kUnknownAvailable) {
      const uint32_t most = available / minimumRecordBytes + 1;  // the last one may be cut
      if (count > most) count = most;
      if (capacity > most) capacity = count;
    }
    if (MakeUnique()) {
      DestroyElements();
    } else {
      RemoveAll();  // the other holders keep the shared block and its elements
    }
    // A fresh array gets the capacity that reserving for the stored capacity and then for the
    // count gives, with room for the elements that arrive only.
    const uint32_t nominal = capacity == 0 ? 16 : capacity;
    if (Capacity() != 0 || StoredCount() != 0 ||
        !ReserveExact(nominal < count ? count : nominal, count)) {
      // Room that cannot be had shows below, where the elements that fit are counted.
      static_cast<void>(Reserve(capacity));
      if (Capacity() < count) static_cast<void>(Reserve(count));
    }
    // A count the data bounds that finds no room means memory ran out. An unbounded count may
    // be any number: then the elements that fit are read.
    const bool bounded = available != InputStream::kUnknownAvailable;
    if (!MakeUnique()) return false;
    uint32_t fits = count < Capacity() ? count : Capacity();
    if (!EnsureRoom(fits)) fits = BufferRoom(block_) / static_cast<uint32_t>(sizeof(T));
    if (bounded && fits < count) return false;
    for (uint32_t i = 0; i < fits; ++i) {
      if (stopAtEnd && in.Available() == 0) break;
      T* element = new (Elements() + i) T();
      const int32_t result = element->Load(in);
      AddToCount(block_, 1);
      if (result == kOutOfMemory) return false;
    }
    return true;
  }

  // Replaces an array without elements by an exact block that reports room for capacity elements
  // and holds room for `room` of them (at least one). False, with the array unchanged, when the
  // array holds elements or the block cannot be had.
  [[nodiscard]] bool ReserveExact(uint32_t capacity, uint32_t room) {
    if (StoredCount() != 0 || capacity == 0) return false;
    if (room == 0) room = 1;
    if (room > capacity) room = capacity;
    uint32_t bytes = 0;
    uint32_t roomBytes = 0;
    const auto size = static_cast<uint32_t>(sizeof(T));
    if (!CheckedMultiply(capacity, size, &bytes) || !CheckedMultiply(room, size, &roomBytes)) {
      return false;
    }
    SharedBuffer* fresh = nullptr;
    if (AllocateExact(&fresh, bytes, roomBytes) != kOk) return false;
    Release(&block_);
    block_ = fresh;
    return true;
  }

  // Appends element by moving it into the array; element is left as its move leaves it. The new
  // element's index, or -1 (element unchanged) when no room could be had.
  [[nodiscard]] int32_t AppendTaking(T& element) { return Insert(StoredCount(), element, true); }

  // Destroys the elements but keeps a private block, so that refilling the array needs no new
  // block; a shared block is dropped as RemoveAll drops it.
  void ClearKeepingRoom() {
    if (block_ != nullptr && BufferRefs(block_) == 1 && block_ != &EmptySharedBuffer) {
      DestroyElements();
    } else {
      RemoveAll();
    }
  }

  // Removes the element at index, moving it into *out when out is not null; the elements behind
  // it move down. False, changing nothing, for an index beyond the count or when no private
  // block could be had.
  [[nodiscard]] bool RemoveAt(uint32_t index, T* out) {
    if (index >= StoredCount() || !MakeUnique()) return false;
    T* slot = Elements() + index;
    if (out != nullptr) *out = *slot;
    slot->~T();
    const uint32_t after = StoredCount() - index - 1;
    if (after != 0) {
      std::memmove(static_cast<void*>(slot), static_cast<void*>(slot + 1), after * sizeof(T));
    }
    SubtractFromCount(block_, 1);
    return true;
  }

  // The block, for tests of sharing.
  const SharedBuffer* Block() const { return block_; }

 protected:
  uint32_t StoredCount() const { return BufferCount(block_); }

  // Adds a copy of element at index (0 <= index <= count), shifting the elements from index on.
  // -1, with the array unchanged, when no room or private block could be had.
  [[nodiscard]] int32_t InsertCopy(uint32_t index, const T& element) {
    return Insert(index, const_cast<T&>(element), false);
  }
  // Makes sure the private block has physical room for n elements, growing an exact block to
  // its reported capacity. False when that cannot be had.
  [[nodiscard]] bool EnsureRoom(uint32_t n) {
    const auto size = static_cast<uint32_t>(sizeof(T));
    if (n == 0 || BufferRoom(block_) / size >= n) return true;
    if (BufferCapacity(block_) / size < n) return false;
    return Resize(&block_, BufferCapacity(block_)) == kOk;
  }
  // InsertCopy, or with take set a move of element into the array.
  [[nodiscard]] int32_t Insert(uint32_t index, T& element, bool take) {
    // Appending to a private block that has room is what lists being filled do nearly always:
    // it takes no reservation, no copy and no shift.
    const uint32_t count = StoredCount();
    const uint64_t filled = (static_cast<uint64_t>(count) + 1) * sizeof(T);
    const bool ready = index == count && block_ != nullptr && block_ != &EmptySharedBuffer &&
                       platform::CountRead(&block_->refs) == 1 && filled <= BufferRoom(block_) &&
                       filled <= BufferCapacity(block_) && !Holds(&element);
    if (!ready) {
      if (index > count) return -1;
      // An element of this very array would move or vanish while room is made: copy it first.
      if (Holds(&element)) {
        T copy(element);
        return Insert(index, copy, take);
      }
      // Room that cannot be had shows in the test that follows.
      if (block_ == nullptr || Capacity() == StoredCount()) static_cast<void>(Reserve(0));
      if (block_ == nullptr || Capacity() == StoredCount() || !MakeUnique() ||
          !EnsureRoom(StoredCount() + 1)) {
        return -1;
      }
    }
    T* slot = Elements() + index;
    const uint32_t after = StoredCount() - index;
    if (after != 0)
      std::memmove(static_cast<void*>(slot + 1), static_cast<void*>(slot), after * sizeof(T));
    if (take) {
      new (slot) T(std::move(element));
    } else {
      new (slot) T(static_cast<const T&>(element));
    }
    AddToCount(block_, 1);
    return static_cast<int32_t>(index);
  }
  // Moves the last element into *out and removes it. False when there is none or no private
  // block could be had; *out is then unchanged.
  [[nodiscard]] bool TakeLast(T* out) {
    if (StoredCount() == 0 || !MakeUnique()) return false;
    T* last = Elements() + StoredCount() - 1;
    *out = *last;
    last->~T();
    SubtractFromCount(block_, 1);
    return true;
  }

 private:
  T* Elements() const { return static_cast<T*>(BufferData(block_)); }
  [[nodiscard]] bool Holds(const T* element) const {
    const T* first = Elements();
    return first != nullptr && element >= first && element < first + BufferRoom(block_) / sizeof(T);
  }
  // Destroys the elements of a private block, in index order, and sets its count to 0.
  void DestroyElements() {
    const uint32_t count = StoredCount();
    for (uint32_t i = 0; i < count; ++i) Elements()[i].~T();
    SubtractFromCount(block_, count);
  }

  SharedBuffer* block_ = nullptr;
};

template <typename T>
class ObjectList : public ObjectArray<T> {
 public:
  using ObjectArray<T>::ObjectArray;

  // Appends copies of the other list's elements in order; the number appended, or -1 as soon as
  // one cannot be appended.
  [[nodiscard]] virtual int32_t AppendAll(const ObjectList& other) {
    // Taking the count and a sharing copy first makes appending a list to itself well defined.
    const ObjectList source(other);
    const uint32_t n = source.Count();
    for (uint32_t i = 0; i < n; ++i) {
      if (Append(source.At(i)) < 0) return -1;
    }
    return static_cast<int32_t>(n);
  }
  // The new element's index, or -1 when no room could be had.
  [[nodiscard]] virtual int32_t Append(const T& element) {
    return this->InsertCopy(this->StoredCount(), element);
  }
  // index, or -1 when index is beyond the count or no room could be had.
  [[nodiscard]] virtual int32_t InsertAt(uint32_t index, const T& element) {
    return this->InsertCopy(index, element);
  }
  virtual void Clear() { this->RemoveAll(); }
  virtual uint32_t Count() const { return this->StoredCount(); }
};

template <typename T>
class ObjectStack : public ObjectArray<T> {
 public:
  // A new stack has room for 16 elements.
  // Without the room a push reserves it again, and fails then if it cannot.
  ObjectStack() { static_cast<void>(this->Reserve(16)); }
  ObjectStack(const ObjectStack& other) : ObjectArray<T>(other) {}
  ObjectStack(ObjectStack&& other) noexcept : ObjectArray<T>(std::move(other)) {}
  ObjectStack& operator=(const ObjectStack& other) {
    ObjectArray<T>::operator=(other);
    return *this;
  }

  // Moves the top element into *out; false when the stack is empty (*out unchanged).
  [[nodiscard]] virtual bool Pop(T* out) { return this->TakeLast(out); }
  [[nodiscard]] virtual bool Push(const T& element) {
    return this->InsertCopy(this->StoredCount(), element) >= 0;
  }
  virtual void Clear() { this->RemoveAll(); }
  virtual uint32_t Count() const { return this->StoredCount(); }
};

}  // namespace cncfs
