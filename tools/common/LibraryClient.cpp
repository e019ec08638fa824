#include "common/LibraryClient.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "ElementInfo.h"
#include "FileStream.h"
#include "XmlDocument.h"
#include "cncfs.h"
#include "common/BinaryCheck.h"
#include "common/DriveMapTable.h"
#include "common/InputFile.h"
#include "common/TextOutput.h"

namespace cncfs::tool {

namespace {

// The length of a text of a record the library handed over: up to its NUL, and no further than
// its buffer, which the library never overfills.
std::size_t TextLength(const char* text, uint32_t buffer) {
  return text != nullptr ? strnlen(text, buffer) : 0;
}

// Whether the library can open the file: it opens no path longer than FileStream::kMaxPath.
// False with a message printed when it cannot.
bool CheckInputFile(const FileArgument& file, const char* what, int* status) {
  if (file.path.size() > static_cast<std::size_t>(FileStream::kMaxPath)) {
    *status = Fail(kExitProblem, std::string("the library cannot open the ") + what + " " +
                                     Quoted(file.name) + ": its path is longer than " +
                                     std::to_string(FileStream::kMaxPath) + " characters");
    return false;
  }
  std::error_code ignored;
  if (std::filesystem::is_directory(file.path, ignored)) {
    *status = Fail(kExitProblem, Quoted(file.name) + " is a directory, not a file");
    return false;
  }
  std::FILE* stream = std::fopen(file.path.c_str(), "rb");
  if (stream == nullptr) {
    *status = Fail(kExitProblem, std::string("cannot open the ") + what + " " + Quoted(file.name) +
                                     ": " + SystemMessage(errno));
    return false;
  }
  std::fclose(stream);
  return true;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool LoadDescription(const FileArgument& description, const FileArgument* driveMap, int level,
                     LoadedLibrary* library, int* status) {
  if (!CheckInputFile(description, "description", status)) return false;
  // The library chooses the form by the name and reads the bytes as that form: a description in
  // the other form, or text behind a byte-order mark, does not load, or loads as nonsense.
  const bool binary = XmlDocument::IsBinaryPath(description.path.c_str());
  std::string bytes;
  std::string error;
  // Of text, the first bytes tell enough; a binary description is verified whole.
  if (!ReadWholeFile(description.path, description.name, &bytes, &error,
                     binary ? static_cast<std::size_t>(-1) : 8)) {
    *status = Fail(kExitProblem, error);
    return false;
  }
  const std::string mismatch = FormMismatch(bytes, binary);
  if (!mismatch.empty()) {
    *status = Fail(kExitProblem, Quoted(description.name) + " " + mismatch);
    return false;
  }
  // The library loads a damaged binary description as whatever its bytes say, often an empty
  // listing: refused here, with the first damage.
  if (binary) {
    const BinaryDamage damage = FindBinaryDamage(bytes);
    if (damage.found) {
      *status = Fail(kExitProblem, Quoted(description.name) +
                                       " is not an intact binary description: at byte " +
                                       std::to_string(damage.offset) + ", " + damage.problem);
      return false;
    }
  }
  // The library would take any file as a drive map, and translate no path with one that is not.
  if (driveMap != nullptr && !CheckDriveMapFile(*driveMap, status)) return false;
  if (!library->Load(description.path, driveMap != nullptr ? &driveMap->path : nullptr, level)) {
    const std::string check = description.name == kStandardInputName
                                  ? "run 'cncfs check -' on the same input"
                                  : "run 'cncfs check " + Printable(description.name) + "'";
    *status =
        Fail(kExitProblem, "the library did not load the description " + Quoted(description.name) +
                               ": it is empty or does not parse (" + check + ")");
    return false;
  }
  return true;
}

std::string KindWord(int32_t kind) {
  if (kind == 1) return "dir";
  if (kind == 2) return "file";
  return std::to_string(kind);
}

std::string DeviceWord(int32_t deviceType) {
  static const char* const kWords[] = {"VIRT", "CF", "USB", "NCK", "PLC", "RS232"};
  if (deviceType >= 0 && deviceType < 6) return kWords[deviceType];
  return std::to_string(deviceType);
}

void WriteRecordMembers(JsonWriter& json, const ElementRecord& record) {
  json.Key("id");
  json.String(record.id);
  json.Key("name");
  json.String(record.name);
  json.Key("spare");
  json.String(record.spare);
  json.Key("textId");
  json.String(record.textId);
  json.Key("path");
  json.String(record.path);
  json.Key("logicalPath");
  json.String(record.logicalPath);
  json.Key("accessLevel");
  json.Number(record.accessLevel);
  json.Key("deviceType");
  json.Number(record.deviceType);
  json.Key("kind");
  json.Number(record.kind);
}

char* TextPool::Allocate(std::size_t size) {
  if (size > left_) {
    // Each block twice the one before, up to 1 MiB: a pool of a few records takes a few KiB.
    constexpr std::size_t kFirst = 4096;
    constexpr std::size_t kLargest = std::size_t{1} << 20;
    std::size_t block = blocks_.empty() ? kFirst : std::min(kLargest, 2 * capacity_);
    block = std::max(block, size);
    blocks_.emplace_back(new char[block]);  // not zeroed: every byte is written before it is read
    free_ = blocks_.back().get();
    left_ = block;
    capacity_ += block;
  }
  char* room = free_;
  free_ += size;
  left_ -= size;
  return room;
}

std::string_view TextPool::Add(std::string_view text) {
  if (text.empty()) return {};
  char* room = Allocate(text.size());
  std::memcpy(room, text.data(), text.size());
  return {room, text.size()};
}

std::size_t RecordStore::Add(const ElementRecord& record, uint32_t id) {
  const std::string_view texts[6] = {ids_ != nullptr ? std::string_view() : record.id,
                                     record.name,
                                     record.spare,
                                     record.textId,
                                     record.path,
                                     record.logicalPath};
  Row row{};
  row.id = id;
  std::size_t total = 0;
  for (int i = 0; i < 6; ++i) {
    // Longer texts than the record's buffers never come from the library; cut, as it would.
    row.lengths[i] = static_cast<uint16_t>(std::min<std::size_t>(texts[i].size(), UINT16_MAX));
    total += row.lengths[i];
  }
  char* room = total != 0 ? pool_.Allocate(total) : nullptr;
  row.texts = room;
  for (int i = 0; i < 6; ++i) {
    if (row.lengths[i] == 0) continue;
    std::memcpy(room, texts[i].data(), row.lengths[i]);
    room += row.lengths[i];
  }
  row.accessLevel = record.accessLevel;
  row.deviceType = record.deviceType;
  row.kind = record.kind;
  rows_.push_back(row);
  return rows_.size() - 1;
}

ElementRecord RecordStore::operator[](std::size_t index) const {
  const Row& row = rows_[index];
  std::string_view texts[6];
  const char* at = row.texts;
  for (int i = 0; i < 6; ++i) {
    texts[i] = std::string_view(row.lengths[i] != 0 ? at : "", row.lengths[i]);
    at += row.lengths[i];
  }
  if (ids_ != nullptr) texts[0] = (*ids_)[row.id];
  return {texts[0], texts[1],        texts[2],       texts[3], texts[4],
          texts[5], row.accessLevel, row.deviceType, row.kind};
}

namespace {

std::size_t HashText(std::string_view text) {
  // FNV-1a: ids differ in their last bytes as often as in their first.
  uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  // FNV's low bits see only the low bits of each byte: mixed in from the high ones, as the slot
  // is taken from the low bits.
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  return static_cast<std::size_t>(hash);
}

}  // namespace

std::size_t IdTable::Slot(std::string_view text, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    if (slots_[slot] == kNone || texts_[slots_[slot]] == text) return slot;
  }
}

void IdTable::Grow() {
  // At most half full, so that a probe ends soon.
  slots_.assign(slots_.empty() ? 64 : 2 * slots_.size(), kNone);
  for (uint32_t number = 0; number < texts_.size(); ++number) {
    slots_[Slot(texts_[number], HashText(texts_[number]))] = number;
  }
}

uint32_t IdTable::Add(std::string_view text, bool* added) {
  if (2 * (texts_.size() + 1) > slots_.size()) Grow();
  const std::size_t slot = Slot(text, HashText(text));
  const bool fresh = slots_[slot] == kNone;
  if (added != nullptr) *added = fresh;
  if (!fresh) return slots_[slot];
  slots_[slot] = static_cast<uint32_t>(texts_.size());
  texts_.push_back(pool_.Add(text));
  return slots_[slot];
}

uint32_t IdTable::Find(std::string_view text) const {
  if (slots_.empty()) return kNone;
  return slots_[Slot(text, HashText(text))];
}

std::size_t FrontCodedTexts::Add(std::string_view text) {
  const std::size_t index = entries_.size();
  const std::size_t most = std::min<std::size_t>(text.size(), UINT16_MAX);
  std::size_t shared = 0;
  if (index % kWhole != 0) {
    const std::size_t common = std::min(last_.size(), most);
    while (shared < common && last_[shared] == text[shared]) ++shared;
  }
  const std::string_view rest = text.substr(shared, most - shared);
  entries_.push_back(
      {pool_.Add(rest).data(), static_cast<uint16_t>(shared), static_cast<uint16_t>(rest.size())});
  last_.assign(text.data(), most);
  return index;
}

std::string_view FrontCodedTexts::Get(std::size_t index) const {
  // From the text read last when it comes before this one since the last whole one, else from
  // that whole one.
  const std::size_t whole = index - index % kWhole;
  std::size_t next = whole;
  if (readIndex_ != static_cast<std::size_t>(-1) && readIndex_ >= whole && readIndex_ <= index) {
    next = readIndex_ + 1;
  } else {
    read_.clear();
  }
  for (; next <= index; ++next) {
    const Entry& entry = entries_[next];
    read_.resize(entry.shared);
    read_.append(entry.rest != nullptr ? entry.rest : "", entry.length);
  }
  readIndex_ = index;
  return read_;
}

RecordList::RecordList(const ElementInfo* array, int count) {
  if (array == nullptr || count <= 0) return;
  const std::size_t n = static_cast<std::size_t>(count);
  // One block for all the texts: measured first, then copied.
  std::vector<std::size_t> lengths(6 * n);
  std::size_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ElementInfo& info = array[i];
    lengths[6 * i + 0] = TextLength(info.id, kIdBufferSize);
    lengths[6 * i + 1] = TextLength(info.name, kNameBufferSize);
    lengths[6 * i + 2] = TextLength(info.spare, kSpareBufferSize);
    lengths[6 * i + 3] = TextLength(info.textId, kTextIdBufferSize);
    lengths[6 * i + 4] = TextLength(info.path, kPathBufferSize);
    lengths[6 * i + 5] = TextLength(info.logicalPath, kLogicalPathBufferSize);
    for (std::size_t k = 0; k < 6; ++k) total += lengths[6 * i + k];
  }
  texts_.reset(new char[total != 0 ? total : 1]);
  char* at = texts_.get();
  records_.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const ElementInfo& info = array[i];
    const char* const sources[6] = {info.id,     info.name, info.spare,
                                    info.textId, info.path, info.logicalPath};
    std::string_view texts[6];
    for (std::size_t k = 0; k < 6; ++k) {
      const std::size_t length = lengths[6 * i + k];
      if (length != 0) std::memcpy(at, sources[k], length);
      texts[k] = std::string_view(at, length);
      at += length;
    }
    records_.push_back({texts[0], texts[1], texts[2], texts[3], texts[4], texts[5],
                        info.accessLevel, info.deviceType, info.kind});
  }
}

std::set<std::string> WalkTree(LoadedLibrary& library, RecordList top, TreeOutput& output) {
  // A frame whose last record is being expanded has nothing left but the Leave of its directory:
  // the children's frame takes its place and owes that Leave too, so that a chain of directories
  // a million deep takes one frame, not a million.
  struct Frame {
    RecordList records;
    std::size_t next = 0;
    std::size_t leaves = 0;  // Leave calls owed when the frame is done
  };
  IdTable expanded;
  std::set<std::string> repeatedIds;
  std::vector<Frame> stack;
  stack.push_back({std::move(top), 0, 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.records.size()) {
      const std::size_t leaves = frame.leaves;  // the directories whose children these were
      stack.pop_back();
      for (std::size_t i = 0; i < leaves; ++i) output.Leave();
      continue;
    }
    // The record stays valid while the frames above it come and go: a RecordList's texts do not
    // move with it.
    const ElementRecord& record = frame.records[frame.next++];
    const bool last = frame.next == frame.records.size();
    const bool directory = (record.kind & 1) != 0;
    bool added = false;
    if (directory) expanded.Add(record.id, &added);
    const bool repeated = directory && !added;
    if (repeated) repeatedIds.emplace(record.id);
    output.Enter(record, last, repeated);
    RecordList children;
    if (directory && !repeated && library.Elements(record.id, &children)) {
      // record is not used after this: its frame may go.
      if (last) {
        frame = Frame{std::move(children), 0, frame.leaves + 1};
      } else {
        stack.push_back({std::move(children), 0, 1});
      }
    } else {
      output.Leave();
    }
  }
  return repeatedIds;
}

LoadedLibrary::~LoadedLibrary() {
  if (loaded_) UnLoad();
}

bool LoadedLibrary::Load(const std::string& description, const std::string* driveMap, int level) {
  SetAccLvl(level);
  loaded_ = true;  // the library keeps a state even when loading fails
  return LoadXML(description.c_str(), driveMap != nullptr ? driveMap->c_str() : nullptr) == 1;
}

void LoadedLibrary::SetLevel(int level) {
  SetAccLvl(level);
}

RecordList LoadedLibrary::RootElements() {
  ElementInfo* array = nullptr;
  int count = 0;
  if (GetRootElements(&array, &count) != 0) return {};
  RecordList records(array, count);
  ReleaseElementArray(&array, count);
  return records;
}

bool LoadedLibrary::Elements(std::string_view id, RecordList* records) {
  ElementInfo* array = nullptr;
  int count = 0;
  id_.assign(id.data(), id.size());
  const char* text = id_.c_str();
  if (GetElements(&text, &array, &count) != 0) return false;
  *records = RecordList(array, count);
  if (array != nullptr) ReleaseElementArray(&array, count);
  return true;
}

bool LoadedLibrary::Find(const std::string& id, int level, FoundElement* found, bool ignoreCase) {
  // The library finds the first element with the id in pre-order; the records of every level
  // walked in that order, descending into each directory id once, meet it first too.
  SetAccLvl(0);
  bool met = false;
  IdTable expanded;
  std::vector<RecordList> stack;
  stack.push_back(RootElements());
  std::vector<std::size_t> next{0};
  while (!stack.empty() && !met) {
    if (next.back() == stack.back().size()) {
      stack.pop_back();
      next.pop_back();
      continue;
    }
    const ElementRecord& current = stack.back()[next.back()++];
    bool added = false;
    if (ignoreCase ? EqualIgnoringCase(current.id, id) : current.id == id) {
      found->id = std::string(current.id);
      found->kind = current.kind;
      found->accessLevel = current.accessLevel;
      RecordList below;
      found->children = Elements(current.id, &below) ? below.size() : 0;
      met = true;
    } else if ((current.kind & 1) != 0 && (expanded.Add(current.id, &added), added)) {
      RecordList below;
      if (Elements(current.id, &below)) {
        stack.push_back(std::move(below));  // current is not used after this
        next.push_back(0);
      }
    }
  }
  SetAccLvl(level);
  return met;
}

VisibleTree::VisibleTree(LoadedLibrary& library) {
  // Each entry's parent is the entry entered last that is still open.
  class Collector : public TreeOutput {
   public:
    explicit Collector(VisibleTree* tree) : tree_(tree) {}
    void Enter(const ElementRecord& record, bool, bool repeated) override {
      tree_->Add(record, open_.empty() ? kTopLevel : open_.back(), repeated);
      open_.push_back(tree_->size() - 1);
    }
    void Leave() override { open_.pop_back(); }

   private:
    VisibleTree* tree_;
    std::vector<std::size_t> open_;
  };
  Collector collector(this);
  WalkTree(library, library.RootElements(), collector);
}

void VisibleTree::Add(const ElementRecord& record, std::size_t parent, bool repeated) {
  records_.Add(record);
  links_.push_back({parent == kTopLevel ? kNoParent : static_cast<uint32_t>(parent), repeated});
}

VisibleElement VisibleTree::operator[](std::size_t index) const {
  const Link& link = links_[index];
  return {records_[index], link.parent == kNoParent ? kTopLevel : link.parent, link.repeated};
}

std::string NormalizeId(const std::string& id) {
  std::string normalized = id;
  if (normalized.empty() || normalized.front() != '{') normalized.insert(0, 1, '{');
  if (normalized.size() < 2 || normalized.back() != '}') normalized += '}';
  return normalized;
}

}  // namespace cncfs::tool
