// Which of the access levels 0 to 3 list each node a check was handed, and the record the lowest
// of them hands out for it, as the library lists the description it loaded; and why a node no
// level lists is not listed. The report's page and the language server's hover show both.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/DescriptionCheck.h"
#include "common/LibraryClient.h"

namespace cncfs::tool {

// An element's record as LevelMarks reads it back: its own texts, since those left out are made
// again of its parent's.
struct MarkedRecord {
  std::string id;
  std::string name;
  std::string textId;
  std::string path;
  std::string logicalPath;
  int32_t accessLevel = 0;
  int32_t deviceType = 0;
  int32_t kind = 0;
};

// Which of the levels 0 to 3 list each node of the description, and its record as the lowest of
// them sees it, kept in a few bytes: a byte of levels per node and the record's bytes, without
// what the node and its parent's record give (an id that is the uuid in braces, a path that is
// the parent's, "/" and the name, a logical path that is the parent's, "/" and the text id).
//
// The tree of each level is walked as a host walks it, a directory's children asked for once
// per id (the library would list the first one's children for every directory with the id), and
// each element is found among the nodes by its parent and its id: the library lists the children
// of an element in the order of the description, so the next built child with the id, after the
// one found last under the same parent, is the one; failing that, the first.
class LevelMarks {
 public:
  // The levels descriptions name, which the marks are kept for.
  static constexpr int kLevels = 4;

  // The nodes stay the caller's and must outlive every Add, and every Record that reads their
  // uuids from them.
  explicit LevelMarks(const std::vector<CheckedNode>& nodes);

  // Marks what the library lists at its level, set to level. cancelled, when not null, is
  // polled as the walk goes: once it is true the walk stops, and the marks are incomplete.
  void Add(int level, LoadedLibrary& library, const std::atomic<bool>* cancelled = nullptr);

  // Frees what only Add needs, once every level is added; the nodes are no longer read, so only
  // the Record that is given the uuid may be called afterwards.
  void Compact();

  // A bit per level that lists the node (1 << level).
  uint8_t Levels(std::size_t node) const { return levels_[node]; }
  bool Listed(std::size_t node) const { return records_[node] != kNone; }
  // The kind of the node's record; 0 when no level lists it.
  int32_t Kind(std::size_t node) const;
  // The node's record, given its parent's (null for the top); false when no level lists it.
  bool Record(std::size_t node, const MarkedRecord* parent, MarkedRecord* record) const {
    return Record(node, (*nodes_)[node].uuid, parent, record);
  }
  // Likewise, with the node's uuid as its CheckedNode has it.
  bool Record(std::size_t node, std::string_view uuid, const MarkedRecord* parent,
              MarkedRecord* record) const;
  // The elements listed at the level.
  std::size_t Count(int level) const { return counts_[level]; }
  // The bytes the marks hold on the heap.
  std::size_t Bytes() const;

  // The first error of each node, by the node's number: the finding's index.
  static std::unordered_map<std::size_t, std::size_t> FirstErrors(
      const std::vector<Finding>& findings);
  // Why no level lists the node of this index: the library loaded nothing, it is built but a
  // directory with its id comes first, an error of its own or of another keeps it from being
  // built, it is inside an element that is not built or in a file, or hide_in_xtm hides it.
  // firstErrors as FirstErrors makes them of the report's findings.
  std::string Reason(std::size_t node, const CheckReport& report, bool loaded,
                     const std::unordered_map<std::size_t, std::size_t>& firstErrors) const;

 private:
  static constexpr const char* kNone = nullptr;
  static constexpr uint32_t kNoChild = static_cast<uint32_t>(-1);
  enum : unsigned { kIdFromUuid = 1, kPathFromParent = 2, kLogicalFromParent = 4 };

  // The node among the built children of holder that has the id, after the one found last.
  uint32_t Find(uint32_t holder, std::string_view id, std::vector<uint32_t>* cursor) const;
  // Keeps the record of node; parent: the record of its parent kept at the same level, which
  // what is left out is made from again, or null.
  const char* Keep(uint32_t node, const ElementRecord& record, const ElementRecord* parent);

  const std::vector<CheckedNode>* nodes_;
  std::vector<uint8_t> levels_;
  std::vector<const char*> records_;  // where each node's record begins in bytes_; kNone for none
  TextPool bytes_;                    // the records, in blocks that are not moved as more come
  std::string scratch_;               // the record being kept
  std::vector<uint32_t> first_;       // each node's first built child, the top's last
  std::vector<uint32_t> next_;        // each node's next built sibling
  std::vector<uint32_t> sameId_;      // the first built node with each built node's id
  std::size_t counts_[kLevels] = {};
};

}  // namespace cncfs::tool
