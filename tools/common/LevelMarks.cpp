#include "common/LevelMarks.h"

#include <functional>
#include <unordered_set>
#include <utility>

#include "common/FindingWriter.h"

namespace cncfs::tool {

namespace {

// Whether text is base, '/' and leaf.
bool Follows(std::string_view base, std::string_view leaf, std::string_view text) {
  return text.size() == base.size() + 1 + leaf.size() && text.compare(0, base.size(), base) == 0 &&
         text[base.size()] == '/' && text.compare(base.size() + 1, leaf.size(), leaf) == 0;
}

// Appends value to bytes in seven-bit groups, low first, the high bit set on all but the last.
void PutCount(uint64_t value, std::string* bytes) {
  while (value >= 0x80) {
    *bytes += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  *bytes += static_cast<char>(value);
}
uint64_t TakeCount(const char** at) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*(*at)++);
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

}  // namespace

LevelMarks::LevelMarks(const std::vector<CheckedNode>& nodes)
    : nodes_(&nodes), levels_(nodes.size(), 0), records_(nodes.size(), kNone) {
  // The built children of each node; those of all root sections under one top, as the
  // library lists the elements of every section as its top level.
  const auto top = static_cast<uint32_t>(nodes.size());
  first_.assign(nodes.size() + 1, kNoChild);
  next_.assign(nodes.size(), kNoChild);
  std::vector<uint32_t> last(nodes.size() + 1, kNoChild);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const CheckedNode& node = nodes[i];
    if (!node.built || node.parent == kNoNode) continue;
    const CheckedNode& parent = nodes[node.parent];
    const uint32_t holder = parent.parent == kNoNode ? (parent.name == "root" ? top : kNoChild)
                                                     : static_cast<uint32_t>(node.parent);
    if (holder == kNoChild) continue;
    if (last[holder] == kNoChild) {
      first_[holder] = static_cast<uint32_t>(i);
    } else {
      next_[last[holder]] = static_cast<uint32_t>(i);
    }
    last[holder] = static_cast<uint32_t>(i);
  }
  // The first built node with each node's id, which stands for the id in a walk: the first
  // nodes of the ids in an open-addressed table of node numbers, which holds no text of its own.
  std::size_t built = 0;
  for (const CheckedNode& node : nodes) built += node.built ? 1 : 0;
  std::size_t size = 16;
  while (size < 2 * built) size *= 2;
  std::vector<uint32_t> firsts(size, kNoChild);
  sameId_.assign(nodes.size(), kNoChild);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].built) continue;
    std::size_t slot = std::hash<std::string_view>()(nodes[i].id) & (size - 1);
    while (firsts[slot] != kNoChild && nodes[firsts[slot]].id != nodes[i].id) {
      slot = (slot + 1) & (size - 1);
    }
    if (firsts[slot] == kNoChild) firsts[slot] = static_cast<uint32_t>(i);
    sameId_[i] = firsts[slot];
  }
}

void LevelMarks::Add(int level, LoadedLibrary& library, const std::atomic<bool>* cancelled) {
  const auto top = static_cast<uint32_t>(nodes_->size());
  struct Frame {
    RecordList records;
    std::size_t next = 0;
    uint32_t holder = kNoChild;  // the node whose children these are
    ElementRecord parent;        // the record of the element whose children these are, a
                                 // view into the records of the frame below, which outlives it
    bool parentHere = false;     // that node's record was kept at this level
  };
  std::vector<uint32_t> cursor(nodes_->size() + 1, kNoChild);
  // The ids of the directories whose children were asked for: of nodes by the node that
  // stands for the id, of elements no node was found for by the id itself.
  std::vector<bool> expanded(nodes_->size(), false);
  std::unordered_set<std::string> expandedOthers;
  std::vector<Frame> stack(1);
  stack[0].records = library.RootElements();
  stack[0].holder = top;
  stack[0].parentHere = true;
  std::size_t count = 0;
  while (!stack.empty()) {
    if (cancelled != nullptr && (count & 1023) == 0 && cancelled->load()) break;
    Frame& frame = stack.back();
    if (frame.next == frame.records.size()) {
      stack.pop_back();
      continue;
    }
    const ElementRecord record = frame.records[frame.next++];
    ++count;
    const uint32_t node = Find(frame.holder, record.id, &cursor);
    bool here = false;
    if (node != kNoChild) {
      levels_[node] = static_cast<uint8_t>(levels_[node] | (1u << level));
      if (records_[node] == kNone) {
        records_[node] = Keep(node, record, frame.parentHere ? &frame.parent : nullptr);
        here = true;
      }
    }
    if ((record.kind & 1) == 0) continue;  // a file
    if (node != kNoChild) {
      if (expanded[sameId_[node]]) continue;
      expanded[sameId_[node]] = true;
    } else if (!expandedOthers.emplace(record.id).second) {
      continue;
    }
    Frame children;
    if (!library.Elements(record.id, &children.records) || children.records.empty()) continue;
    children.holder = node;
    children.parentHere = here;
    if (here) children.parent = record;
    stack.push_back(std::move(children));  // frame is not used after this
  }
  counts_[level] = count;
}

void LevelMarks::Compact() {
  nodes_ = nullptr;
  std::vector<uint32_t>().swap(first_);
  std::vector<uint32_t>().swap(next_);
  std::vector<uint32_t>().swap(sameId_);
  std::string().swap(scratch_);
}

int32_t LevelMarks::Kind(std::size_t node) const {
  if (records_[node] == kNone) return 0;
  const char* at = records_[node];
  static_cast<void>(TakeCount(&at));
  static_cast<void>(TakeCount(&at));
  return static_cast<int32_t>(TakeCount(&at));
}
// The node's record, given its parent's (null for the top); false when no level lists it.

bool LevelMarks::Record(std::size_t node, std::string_view uuid, const MarkedRecord* parent,
                        MarkedRecord* record) const {
  if (records_[node] == kNone) return false;
  const char* at = records_[node];
  record->accessLevel = static_cast<int32_t>(TakeCount(&at));
  record->deviceType = static_cast<int32_t>(TakeCount(&at));
  record->kind = static_cast<int32_t>(TakeCount(&at));
  const auto flags = static_cast<unsigned>(TakeCount(&at));
  const auto take = [&at](std::string* field) {
    const uint64_t length = TakeCount(&at);
    field->assign(at, length);
    at += length;
  };
  if ((flags & kIdFromUuid) != 0) {
    record->id.assign(1, '{');
    record->id += uuid;
    record->id += '}';
  } else {
    take(&record->id);
  }
  take(&record->name);
  take(&record->textId);
  static const MarkedRecord kNoParent;
  const MarkedRecord& above = parent != nullptr ? *parent : kNoParent;
  if ((flags & kPathFromParent) != 0) {
    record->path.assign(above.path);
    record->path += '/';
    record->path += record->name;
  } else {
    take(&record->path);
  }
  if ((flags & kLogicalFromParent) != 0) {
    record->logicalPath.assign(above.logicalPath);
    record->logicalPath += '/';
    record->logicalPath += record->textId;
  } else {
    take(&record->logicalPath);
  }
  return true;
}

std::size_t LevelMarks::Bytes() const {
  return levels_.capacity() + records_.capacity() * sizeof(const char*) + bytes_.Capacity() +
         scratch_.capacity() +
         (first_.capacity() + next_.capacity() + sameId_.capacity()) * sizeof(uint32_t);
}

// The nodes cut short name their cause; one of an error of its own is named by its first error.
std::unordered_map<std::size_t, std::size_t> LevelMarks::FirstErrors(
    const std::vector<Finding>& findings) {
  std::unordered_map<std::size_t, std::size_t> first;
  for (std::size_t f = 0; f < findings.size(); ++f) {
    const Finding& finding = findings[f];
    if (finding.node != kNoNode && finding.severity == Finding::Severity::kError) {
      first.emplace(finding.node, f);
    }
  }
  return first;
}

std::string LevelMarks::Reason(
    std::size_t i, const CheckReport& report, bool loaded,
    const std::unordered_map<std::size_t, std::size_t>& firstErrors) const {
  const std::vector<CheckedNode>& nodes = report.nodes;
  const CheckedNode& node = nodes[i];
  if (!loaded) return "not loaded: the library loads nothing from this description";
  if (node.built) {
    return "built, but listed at no level: a directory with its id comes first, and the "
           "library lists that one's children for both";
  }
  if (node.error) {
    // Its message says that it is not built and what else is not.
    const auto found = firstErrors.find(i);
    if (found != firstErrors.end()) return FindingMessage(report.findings[found->second]);
    return "not built: an error of its own";
  }
  if (!node.cutShort.empty()) {
    return "not built: cut short by the error " + std::string(node.cutShort);
  }
  const CheckedNode& parent = nodes[node.parent];
  if (parent.parent != kNoNode && !parent.built) {
    return "not built: it is inside an element that is not built";
  }
  if (parent.built && Listed(node.parent) && (Kind(node.parent) & 1) == 0) {
    return "not built: a file holds no elements";
  }
  return "hidden: hide_in_xtm is \"true\", so the library passes over it and all it holds";
}

uint32_t LevelMarks::Find(uint32_t holder, std::string_view id,
                          std::vector<uint32_t>* cursor) const {
  if (holder == kNoChild) return kNoChild;
  const uint32_t after = (*cursor)[holder];
  uint32_t child = after == kNoChild ? first_[holder] : next_[after];
  while (child != kNoChild && (*nodes_)[child].id != id) child = next_[child];
  if (child == kNoChild) {
    child = first_[holder];
    while (child != kNoChild && (*nodes_)[child].id != id) child = next_[child];
  }
  if (child != kNoChild) (*cursor)[holder] = child;
  return child;
}

const char* LevelMarks::Keep(uint32_t node, const ElementRecord& record,
                             const ElementRecord* parent) {
  std::string& bytes = scratch_;
  bytes.clear();
  unsigned flags = 0;
  const std::string_view uuid = (*nodes_)[node].uuid;
  if (record.id.size() == uuid.size() + 2 && record.id.front() == '{' && record.id.back() == '}' &&
      record.id.compare(1, uuid.size(), uuid) == 0) {
    flags |= kIdFromUuid;
  }
  if (parent != nullptr && Follows(parent->path, record.name, record.path)) {
    flags |= kPathFromParent;
  }
  if (parent != nullptr && Follows(parent->logicalPath, record.textId, record.logicalPath)) {
    flags |= kLogicalFromParent;
  }
  PutCount(static_cast<uint32_t>(record.accessLevel), &bytes);
  PutCount(static_cast<uint32_t>(record.deviceType), &bytes);
  PutCount(static_cast<uint32_t>(record.kind), &bytes);
  PutCount(flags, &bytes);
  const auto put = [&bytes](std::string_view field) {
    PutCount(field.size(), &bytes);
    bytes += field;
  };
  if ((flags & kIdFromUuid) == 0) put(record.id);
  put(record.name);
  put(record.textId);
  if ((flags & kPathFromParent) == 0) put(record.path);
  if ((flags & kLogicalFromParent) == 0) put(record.logicalPath);
  return bytes_.Add(bytes).data();
}

}  // namespace cncfs::tool
