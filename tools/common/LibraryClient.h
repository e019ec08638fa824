// The command's client of the shared library: loading a description through its six functions,
// as an operator program does, and walking what the users of an access level see, with the
// records kept compactly, since a large description has a million of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/CommandLine.h"
#include "common/JsonWriter.h"

struct ElementInfo;

namespace cncfs::tool {

// One element record. Its texts are views of storage that whoever hands the record out owns: a
// RecordList, a RecordStore or a VisibleTree; the record is valid as long as that is.
struct ElementRecord {
  std::string_view id;
  std::string_view name;
  std::string_view spare;
  std::string_view textId;
  std::string_view path;
  std::string_view logicalPath;
  int32_t accessLevel = 0;
  int32_t deviceType = 0;
  int32_t kind = 0;
};

// Texts copied into blocks that are never moved or freed before the pool, so that a view of one
// stays valid however much the pool grows afterwards. The blocks grow with the pool, so that a
// small pool stays small and a large one costs few allocations.
class TextPool {
 public:
  TextPool() = default;
  TextPool(TextPool&&) = default;
  TextPool& operator=(TextPool&&) = default;

  // Room for size bytes that stay where they are until the pool goes away.
  char* Allocate(std::size_t size);
  // A copy of text in the pool.
  std::string_view Add(std::string_view text);
  // The bytes the pool has taken from the heap.
  std::size_t Capacity() const { return capacity_; }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
  std::size_t capacity_ = 0;
};

// A sequence that grows by blocks of 4096 elements and never moves one: no block is copied as
// it grows, so a large one costs neither twice its size while it grows nor room it does not use.
template <typename T>
class ChunkedVector {
 public:
  void push_back(const T& value) {
    // Not value-initialised: every element is written before it is read.
    if ((size_ & kMask) == 0) blocks_.emplace_back(new T[kBlock]);
    blocks_.back()[size_ & kMask] = value;
    ++size_;
  }
  T& operator[](std::size_t index) { return blocks_[index >> kShift][index & kMask]; }
  const T& operator[](std::size_t index) const { return blocks_[index >> kShift][index & kMask]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  static constexpr std::size_t kShift = 12;
  static constexpr std::size_t kBlock = std::size_t{1} << kShift;
  static constexpr std::size_t kMask = kBlock - 1;
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

// Distinct texts, ids above all, each numbered once in the order they were first added.
class IdTable {
 public:
  static constexpr uint32_t kNone = static_cast<uint32_t>(-1);

  // The number of text, which is copied in when the table does not hold it yet; *added tells
  // whether it was new.
  uint32_t Add(std::string_view text, bool* added = nullptr);
  // The number of text; kNone when the table does not hold it.
  uint32_t Find(std::string_view text) const;
  std::string_view operator[](uint32_t number) const { return texts_[number]; }
  std::size_t size() const { return texts_.size(); }

 private:
  // The slot that holds text's number, or the empty slot where it would go.
  std::size_t Slot(std::string_view text, std::size_t hash) const;
  void Grow();

  TextPool pool_;
  ChunkedVector<std::string_view> texts_;
  std::vector<uint32_t> slots_;  // open addressing; kNone for an empty slot
};

// Records kept compactly: the texts of each laid end to end in a pool and the numbers beside
// them, read back as ElementRecord views of the pool. A store given an IdTable keeps each record's
// id as its number there, so that an id the table holds is not kept twice.
class RecordStore {
 public:
  RecordStore() = default;
  explicit RecordStore(const IdTable* ids) : ids_(ids) {}
  RecordStore(RecordStore&&) = default;
  RecordStore& operator=(RecordStore&&) = default;

  // Copies the record in; its index. With an IdTable, id is the number of the record's id there.
  std::size_t Add(const ElementRecord& record, uint32_t id = IdTable::kNone);
  ElementRecord operator[](std::size_t index) const;
  // The number of the record's id in the IdTable; IdTable::kNone for a store without one.
  uint32_t Id(std::size_t index) const { return rows_[index].id; }
  std::size_t size() const { return rows_.size(); }

 private:
  struct Row {
    const char* texts;  // id (unless the IdTable holds it), name, spare, textId, path, logicalPath
    uint32_t id;        // in the IdTable
    uint16_t lengths[6];  // the library cuts every text to its buffer, under 64 KiB
    int32_t accessLevel;
    int32_t deviceType;
    int32_t kind;
  };
  const IdTable* ids_ = nullptr;
  TextPool pool_;
  ChunkedVector<Row> rows_;
};

// Texts kept as the bytes each shares with the text added before it and the rest of it: the
// paths of a tree in pre-order share most of their bytes with the one before. Every 16th text is
// kept whole, so that reading one back takes at most 15 others; reading the texts in the order
// they were added takes one step each.
class FrontCodedTexts {
 public:
  // Copies text in; its index.
  std::size_t Add(std::string_view text);
  // Text index, valid until the next call of Get.
  std::string_view Get(std::size_t index) const;
  std::size_t size() const { return entries_.size(); }

 private:
  static constexpr std::size_t kWhole = 16;
  struct Entry {
    const char* rest;
    uint16_t shared;  // the bytes of the text before that this one begins with
    uint16_t length;  // of the rest; every text comes from a record's buffer, under 64 KiB
  };
  TextPool pool_;
  ChunkedVector<Entry> entries_;
  std::string last_;                                              // the text added last
  mutable std::string read_;                                      // the text read last
  mutable std::size_t readIndex_ = static_cast<std::size_t>(-1);  // and its index
};

// The records of one array the library handed over, copied out into one block of their own; the
// array goes back to the library at once.
class RecordList {
 public:
  using const_iterator = std::vector<ElementRecord>::const_iterator;

  RecordList() = default;
  // Copies count records of array, each text up to its buffer's size (a text the library leaves
  // without its terminating NUL ends there); a null text is empty. The array stays the caller's.
  RecordList(const ElementInfo* array, int count);
  RecordList(RecordList&&) = default;
  RecordList& operator=(RecordList&&) = default;

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  const ElementRecord& operator[](std::size_t index) const { return records_[index]; }
  const_iterator begin() const { return records_.begin(); }
  const_iterator end() const { return records_.end(); }

 private:
  std::unique_ptr<char[]> texts_;
  std::vector<ElementRecord> records_;
};

// What Find tells of an element: its id as the library has it, its kind and own level, and how
// many children the lowest level sees below it.
struct FoundElement {
  std::string id;
  int32_t kind = 0;
  int32_t accessLevel = 0;
  std::size_t children = 0;
};

// The library's process-wide state, loaded once and released when this goes away.
class LoadedLibrary {
 public:
  LoadedLibrary() = default;
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary();

  // LoadXML with the description and the drive-map file, or the built-in drive table when
  // driveMap is null, then SetAccLvl. False when the library did not load.
  bool Load(const std::string& description, const std::string* driveMap, int level);
  // SetAccLvl: what the calls below see from now on.
  void SetLevel(int level);
  // The visible top-level elements; empty when none is visible.
  RecordList RootElements();
  // The visible children of the element with this id; false when no element has it.
  bool Elements(std::string_view id, RecordList* records);
  // The element the library finds for this id, as the lowest level sees it; false when no element
  // has the id. With ignoreCase, the first element whose id differs from it at most in case
  // (which the library does not find by it). Sets the access level back to level afterwards.
  bool Find(const std::string& id, int level, FoundElement* found, bool ignoreCase = false);

 private:
  bool loaded_ = false;
  std::string id_;  // the id asked for, NUL-terminated for the library
};

// Loads the library with the description and the drive-map file (the built-in table when driveMap
// is null) at an access level, after the checks the library does not make: that the files can be
// opened, that their first bytes are of the form their names give them, that a binary
// description is intact, that the drive map is one. False with a message printed and *status set
// when it cannot.
bool LoadDescription(const FileArgument& description, const FileArgument* driveMap, int level,
                     LoadedLibrary* library, int* status);

// One element of the tree the library shows at its current level, in pre-order: the record and
// the index of its parent's entry (kTopLevel for the children of ROOT). A directory whose id was
// met before is repeated: the library would list the first one's children for it, so they are
// not asked for again.
struct VisibleElement {
  ElementRecord record;
  std::size_t parent = 0;
  bool repeated = false;
};
constexpr std::size_t kTopLevel = static_cast<std::size_t>(-1);

// The whole tree the level set last sees, asked through GetRootElements and GetElements, its
// records in a RecordStore of its own. Its elements are read back by value, their records
// viewing the tree's storage, which stays where it is when the tree is moved.
class VisibleTree {
 public:
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = VisibleElement;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = VisibleElement;

    const_iterator(const VisibleTree* tree, std::size_t index) : tree_(tree), index_(index) {}
    VisibleElement operator*() const { return (*tree_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }
    bool operator!=(const const_iterator& other) const { return index_ != other.index_; }

   private:
    const VisibleTree* tree_;
    std::size_t index_;
  };

  VisibleTree() = default;
  explicit VisibleTree(LoadedLibrary& library);
  VisibleTree(VisibleTree&&) = default;
  VisibleTree& operator=(VisibleTree&&) = default;

  // Appends an element after the others, its record's texts copied in.
  void Add(const ElementRecord& record, std::size_t parent, bool repeated);

  std::size_t size() const { return links_.size(); }
  bool empty() const { return links_.empty(); }
  VisibleElement operator[](std::size_t index) const;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  struct Link {
    uint32_t parent;  // kNoParent for the top level
    bool repeated;
  };
  static constexpr uint32_t kNoParent = static_cast<uint32_t>(-1);
  RecordStore records_;
  ChunkedVector<Link> links_;
};

// Receives the entries of a tree walk in pre-order.
class TreeOutput {
 public:
  virtual ~TreeOutput() = default;
  // An entry; last when it ends its sibling list, repeated when it is a directory whose id was
  // met before, so that its children are not asked for again. The record is valid during the
  // call only.
  virtual void Enter(const ElementRecord& record, bool last, bool repeated) = 0;
  // The entry entered last that is still open ends; its children, if any, came before.
  virtual void Leave() = 0;
};

// Walks the tree below the top-level records with an explicit stack, asking the library for the
// children of every directory. The library looks an id up as the first element that has it, so
// every directory with an id met before would show that element's children again, and one whose
// id is that of an ancestor would do so without end: such a directory is shown, its children not.
// Returns the ids that occurred more than once.
std::set<std::string> WalkTree(LoadedLibrary& library, RecordList top, TreeOutput& output);

// "dir", "file" for the kinds of a record; the number for others.
std::string KindWord(int32_t kind);
// The type word of a device type (VIRT, CF, USB, NCK, PLC, RS232); the number for others.
std::string DeviceWord(int32_t deviceType);

// The nine fields of a record as members of the open JSON object, named as in the record.
void WriteRecordMembers(JsonWriter& json, const ElementRecord& record);

// "{" + id + "}", adding whichever brace id lacks.
std::string NormalizeId(const std::string& id);

}  // namespace cncfs::tool
