#include "commands/Differ.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/JsonWriter.h"
#include "common/LibraryClient.h"
#include "common/TextOutput.h"

namespace cncfs::tool {

namespace {

// A field of a record that diff compares: a text, or a number with the word it is shown by.
// spare is left out: the library always leaves it empty.
struct Field {
  const char* name;   // as the JSON record names it
  const char* label;  // in the text output
  std::string_view ElementRecord::*text;
  int32_t ElementRecord::*number;
  std::string (*word)(int32_t);
};

std::string LevelWord(int32_t level) {
  return LevelName(level);
}

const Field kFields[] = {
    {"name", "name", &ElementRecord::name, nullptr, nullptr},
    {"textId", "text id", &ElementRecord::textId, nullptr, nullptr},
    {"path", "path", &ElementRecord::path, nullptr, nullptr},
    {"logicalPath", "logical path", &ElementRecord::logicalPath, nullptr, nullptr},
    {"accessLevel", "level", nullptr, &ElementRecord::accessLevel, LevelWord},
    {"deviceType", "device type", nullptr, &ElementRecord::deviceType, DeviceWord},
    {"kind", "kind", nullptr, &ElementRecord::kind, KindWord},
};

bool Differs(const Field& field, const ElementRecord& a, const ElementRecord& b) {
  return field.text != nullptr ? a.*field.text != b.*field.text
                               : a.*field.number != b.*field.number;
}

bool SameRecord(const ElementRecord& a, const ElementRecord& b) {
  if (a.id != b.id || a.spare != b.spare) return false;
  for (const Field& field : kFields) {
    if (Differs(field, a, b)) return false;
  }
  return true;
}

constexpr uint32_t kNone = IdTable::kNone;
constexpr uint32_t kRoot = IdTable::kNone;  // the parent of the top-level elements

// Grows a table indexed by id number to hold number.
template <typename T>
void Cover(std::vector<T>* table, uint32_t number, T empty) {
  if (number >= table->size()) table->resize(static_cast<std::size_t>(number) + 1, empty);
}

// One element as a level of OLD shows it: its record (which has its id's number in the ids of
// both descriptions) and its parent's id number (kRoot under ROOT).
struct Entry {
  uint32_t row;
  uint32_t parent;
};

// What one level of OLD shows: the elements in pre-order, each id once, and where each id stands.
// The library finds an id as the first element with it in pre-order, so that one is the element a
// host gets for the id; later ones are left out.
struct LevelView {
  ChunkedVector<Entry> entries;
  std::vector<uint32_t> entryOfId;  // by id number; kNone where the level lists no such id
};

// OLD's records: the ids as numbers in the table of both descriptions, the paths and logical
// paths, which an element shares most of with the one before it, front-coded.
class OldRecords {
 public:
  explicit OldRecords(const IdTable* ids) : rest_(ids) {}

  std::size_t Add(const ElementRecord& record, uint32_t id) {
    ElementRecord rest = record;
    rest.path = {};
    rest.logicalPath = {};
    paths_.Add(record.path);
    logicalPaths_.Add(record.logicalPath);
    return rest_.Add(rest, id);
  }
  // The record of row; its path and logical path are valid until the next call.
  ElementRecord operator[](std::size_t row) const {
    ElementRecord record = rest_[row];
    record.path = paths_.Get(row);
    record.logicalPath = logicalPaths_.Get(row);
    return record;
  }
  uint32_t Id(std::size_t row) const { return rest_.Id(row); }

 private:
  RecordStore rest_;
  FrontCodedTexts paths_;
  FrontCodedTexts logicalPaths_;
};

// OLD as the levels compared show it, kept while NEW is loaded and compared with it level by
// level. A record is kept once for all the levels that list it alike.
struct OldViews {
  explicit OldViews(const IdTable* ids) : records(ids) {}
  OldRecords records;
  std::vector<uint32_t> rowOfId;  // the record last kept for each id
  std::deque<LevelView> levels;
};

// The walk of a level, with the id number of each element's parent: the entry entered last that
// is still open. Enter gives the element's id number and its parent's.
class NumberedWalk : public TreeOutput {
 public:
  explicit NumberedWalk(IdTable* ids) : ids_(ids) {}
  void Enter(const ElementRecord& record, bool, bool) final {
    const uint32_t id = ids_->Add(record.id);
    const uint32_t parent = open_.empty() ? kRoot : open_.back();
    open_.push_back(id);
    Element(record, id, parent);
  }
  void Leave() final { open_.pop_back(); }

 protected:
  virtual void Element(const ElementRecord& record, uint32_t id, uint32_t parent) = 0;

 private:
  IdTable* ids_;
  std::vector<uint32_t> open_;
};

// Keeps the level OLD shows.
class OldCollector : public NumberedWalk {
 public:
  OldCollector(IdTable* ids, OldViews* old, LevelView* view, std::set<std::string>* duplicates)
      : NumberedWalk(ids), old_(old), view_(view), duplicates_(duplicates) {}

 private:
  void Element(const ElementRecord& record, uint32_t id, uint32_t parent) override {
    Cover(&view_->entryOfId, id, kNone);
    if (view_->entryOfId[id] != kNone) {
      duplicates_->emplace(record.id);
      return;
    }
    Cover(&old_->rowOfId, id, kNone);
    uint32_t row = old_->rowOfId[id];
    if (row == kNone || !SameRecord(old_->records[row], record)) {
      row = static_cast<uint32_t>(old_->records.Add(record, id));
      old_->rowOfId[id] = row;
    }
    view_->entryOfId[id] = static_cast<uint32_t>(view_->entries.size());
    view_->entries.push_back({row, parent});
  }

  OldViews* old_;
  LevelView* view_;
  std::set<std::string>* duplicates_;
};

enum class ChangeType { kAppeared, kDisappeared, kMoved, kChanged };
const char* const kChangeWords[] = {"appeared", "disappeared", "moved", "changed"};

// One difference at one level: before is the entry of OLD's level (kNone for an element that
// appeared), after the record of NEW kept for it (kNone for one that disappeared); field is set
// for a changed one.
struct Change {
  ChangeType type;
  uint32_t before;
  uint32_t after;
  const Field* field;
};

// The records of NEW that a difference names, with their parents' id numbers.
struct NewRecords {
  RecordStore records;
  std::vector<uint32_t> parents;
};

// Compares the level NEW shows, element by element as the walk meets them, with the same level of
// OLD: the elements that appeared, moved or changed, in NEW's pre-order; a moved element's changed
// fields follow its move. What disappeared is known once the walk is done: Finish puts those
// before the others, in OLD's pre-order.
class NewComparer : public NumberedWalk {
 public:
  NewComparer(IdTable* ids, const OldViews& old, const LevelView& view, NewRecords* kept,
              std::set<std::string>* duplicates)
      : NumberedWalk(ids), old_(old), view_(view), kept_(kept), duplicates_(duplicates) {}

  std::vector<Change> Finish() {
    std::vector<Change> changes;
    for (std::size_t i = 0; i < view_.entries.size(); ++i) {
      const uint32_t id = old_.records.Id(view_.entries[i].row);
      if (id >= seen_.size() || seen_[id] == 0) {
        changes.push_back({ChangeType::kDisappeared, static_cast<uint32_t>(i), kNone, nullptr});
      }
    }
    changes.insert(changes.end(), changes_.begin(), changes_.end());
    return changes;
  }

 private:
  void Element(const ElementRecord& record, uint32_t id, uint32_t parent) override {
    Cover(&seen_, id, uint8_t{0});
    if (seen_[id] != 0) {
      duplicates_->emplace(record.id);
      return;
    }
    seen_[id] = 1;
    const uint32_t before = id < view_.entryOfId.size() ? view_.entryOfId[id] : kNone;
    if (before == kNone) {
      changes_.push_back({ChangeType::kAppeared, kNone, Keep(record, parent), nullptr});
      return;
    }
    const Entry& entry = view_.entries[before];
    const ElementRecord old = old_.records[entry.row];
    uint32_t after = kNone;
    if (entry.parent != parent) {
      after = Keep(record, parent);
      changes_.push_back({ChangeType::kMoved, before, after, nullptr});
    }
    for (const Field& field : kFields) {
      if (!Differs(field, old, record)) continue;
      if (after == kNone) after = Keep(record, parent);
      changes_.push_back({ChangeType::kChanged, before, after, &field});
    }
  }

  uint32_t Keep(const ElementRecord& record, uint32_t parent) {
    kept_->parents.push_back(parent);
    return static_cast<uint32_t>(kept_->records.Add(record));
  }

  const OldViews& old_;
  const LevelView& view_;
  NewRecords* kept_;
  std::set<std::string>* duplicates_;
  std::vector<uint8_t> seen_;  // by id number: whether this level of NEW lists the id
  std::vector<Change> changes_;
};

void WarnDuplicates(const FileArgument& description, const std::set<std::string>& duplicates) {
  for (const std::string& id : duplicates) {
    Warn("more than one element of " + Quoted(description.name) + " has the id " + Quoted(id) +
         ": only the first in the order of the tree, the one the library finds, is compared");
  }
}

// An element as a difference shows it: its record and its parent's id ("" under ROOT).
struct Shown {
  ElementRecord record;
  std::string_view parent;
};

// What the output needs of the two sides of the differences.
class Sides {
 public:
  Sides(const IdTable& ids, const OldViews& old, const NewRecords& kept)
      : ids_(ids), old_(old), kept_(kept) {}
  Shown Before(std::size_t level, const Change& change) const {
    const Entry& entry = old_.levels[level].entries[change.before];
    return {old_.records[entry.row], Parent(entry.parent)};
  }
  Shown After(const Change& change) const {
    return {kept_.records[change.after], Parent(kept_.parents[change.after])};
  }

 private:
  std::string_view Parent(uint32_t parent) const {
    return parent == kRoot ? std::string_view() : ids_[parent];
  }
  const IdTable& ids_;
  const OldViews& old_;
  const NewRecords& kept_;
};

// ---------------------------------------------------------------------------------------------
// Text: for each level with a difference a heading with the count of each kind of difference,
// then one indented line per difference; levels without one are left out. A summary line ends it.
//
// Each element is named by its id and, beside it, by its name and text id when it has them (as
// NEW has them; as OLD had them for one that disappeared):
//
//   level 3 (user): 1 appeared, 1 disappeared, 1 moved, 1 changed
//     disappeared '{old}' ('OLD.MPF') from ROOT: file, level user, NCK, path '/nckfs/OLD.MPF'
//     appeared    '{new}' ('NEW.MPF', text id 'TXT_NEW') in '{parts}': file, level user, NCK,
//                 path '/nckfs/_N_MPF_DIR/NEW.MPF'
//     moved       '{sub}' ('SUB') from '{parts}' to ROOT
//     changed     '{sub}' ('SUB') level: oem_low -> user
//   4 differences at 1 of the levels system to user

std::string LevelTitle(int level) {
  const std::string name = LevelName(level);
  const std::string number = std::to_string(level);
  return name == number ? "level " + number : "level " + number + " (" + name + ")";
}

std::string ParentText(std::string_view parent) {
  return parent.empty() ? std::string("ROOT") : Quoted(parent);
}

std::string FieldText(const Field& field, const ElementRecord& record) {
  return field.text != nullptr ? Quoted(record.*field.text) : field.word(record.*field.number);
}

// "'{id}' ('name', text id 'T')": the id, then the name and the text id that are not empty.
std::string Named(const ElementRecord& record) {
  std::string names;
  if (!record.name.empty()) names = Quoted(record.name);
  if (!record.textId.empty()) {
    names += (names.empty() ? "" : ", ") + std::string("text id ") + Quoted(record.textId);
  }
  return Quoted(record.id) + (names.empty() ? "" : " (" + names + ")");
}

std::string ElementText(const ElementRecord& record) {
  return KindWord(record.kind) + ", level " + LevelName(record.accessLevel) + ", " +
         DeviceWord(record.deviceType) + ", path " + Quoted(record.path);
}

std::string ChangeLine(const Change& change, const Shown& before, const Shown& after) {
  std::string word = kChangeWords[static_cast<int>(change.type)];
  word.resize(12, ' ');
  std::string line = "  " + word;
  switch (change.type) {
    case ChangeType::kDisappeared:
      line += Named(before.record) + " from " + ParentText(before.parent) + ": " +
              ElementText(before.record);
      break;
    case ChangeType::kAppeared:
      line += Named(after.record) + " in " + ParentText(after.parent) + ": " +
              ElementText(after.record);
      break;
    case ChangeType::kMoved:
      line += Named(after.record) + " from " + ParentText(before.parent) + " to " +
              ParentText(after.parent);
      break;
    case ChangeType::kChanged:
      line += Named(after.record) + " " + change.field->label + ": " +
              FieldText(*change.field, before.record) + " -> " +
              FieldText(*change.field, after.record);
      break;
  }
  return line;
}

// The two sides of a change as the output shows them; an empty one for the side it lacks.
void Resolve(const Sides& sides, std::size_t level, const Change& change, Shown* before,
             Shown* after) {
  *before = change.before != kNone ? sides.Before(level, change) : Shown{};
  *after = change.after != kNone ? sides.After(change) : Shown{};
}

std::string Differences(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " difference" : " differences");
}

void WriteText(std::ostream& out, const std::vector<int>& levels,
               const std::vector<std::vector<Change>>& changes, const Sides& sides) {
  std::size_t total = 0;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (changes[i].empty()) continue;
    std::size_t counts[4] = {};
    for (const Change& change : changes[i]) ++counts[static_cast<int>(change.type)];
    std::string heading;
    for (const ChangeType type : {ChangeType::kAppeared, ChangeType::kDisappeared,
                                  ChangeType::kMoved, ChangeType::kChanged}) {
      const std::size_t count = counts[static_cast<int>(type)];
      if (count == 0) continue;
      heading += (heading.empty() ? "" : ", ") + std::to_string(count) + " " +
                 kChangeWords[static_cast<int>(type)];
    }
    out << LevelTitle(levels[i]) << ": " << heading << '\n';
    for (const Change& change : changes[i]) {
      Shown before;
      Shown after;
      Resolve(sides, i, change, &before, &after);
      out << ChangeLine(change, before, after) << '\n';
    }
    total += changes[i].size();
    ++differing;
  }
  if (levels.size() == 1) {
    out << (total == 0 ? std::string("no difference") : Differences(total)) << " at "
        << LevelTitle(levels.front()) << '\n';
  } else if (total == 0) {
    out << "no difference at the levels system to user\n";
  } else {
    out << Differences(total) << " at " << differing << " of the levels system to user\n";
  }
}

// ---------------------------------------------------------------------------------------------
// JSON: one array with an object for each level compared, in order, those without a difference
// included, each with its differences in the order of the text:
//
//   [
//   {"level":3,"name":"user","changes":[
//   {"change":"disappeared","id":"{old}","name":"OLD.MPF","textId":"","parent":"",
//    "element":{record}},
//   {"change":"appeared","id":"{new}","name":"NEW.MPF","textId":"TXT_NEW","parent":"{parts}",
//    "element":{record}},
//   {"change":"moved","id":"{sub}","name":"SUB","textId":"","from":"{parts}","to":""},
//   {"change":"changed","id":"{sub}","name":"SUB","textId":"","field":"accessLevel","old":2,
//    "new":3}
//   ]}
//   ]
//
// A record has the nine members of `ls --json`; "name" and "textId" are the element's, as NEW
// has them (as OLD had them for one that disappeared); a parent of "" is ROOT; "field" names a
// record member, and "old" and "new" are strings or numbers as that member is.

void WriteRecord(JsonWriter& json, const ElementRecord& record) {
  json.BeginObject();
  WriteRecordMembers(json, record);
  json.EndObject();
}

void WriteFieldValue(JsonWriter& json, const Field& field, const ElementRecord& record) {
  if (field.text != nullptr) {
    json.String(record.*field.text);
  } else {
    json.Number(record.*field.number);
  }
}

void WriteJson(std::ostream& out, const std::vector<int>& levels,
               const std::vector<std::vector<Change>>& changes, const Sides& sides) {
  JsonWriter json(out);
  json.BeginArray();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    json.BeginObject();
    json.Key("level");
    json.Number(levels[i]);
    json.Key("name");
    json.String(LevelName(levels[i]));
    json.Key("changes");
    json.BeginArray();
    for (const Change& change : changes[i]) {
      Shown before;
      Shown after;
      Resolve(sides, i, change, &before, &after);
      const Shown& entry = change.after != kNone ? after : before;
      json.BeginObject();
      json.Key("change");
      json.String(kChangeWords[static_cast<int>(change.type)]);
      json.Key("id");
      json.String(entry.record.id);
      json.Key("name");
      json.String(entry.record.name);
      json.Key("textId");
      json.String(entry.record.textId);
      switch (change.type) {
        case ChangeType::kAppeared:
        case ChangeType::kDisappeared:
          json.Key("parent");
          json.String(entry.parent);
          json.Key("element");
          WriteRecord(json, entry.record);
          break;
        case ChangeType::kMoved:
          json.Key("from");
          json.String(before.parent);
          json.Key("to");
          json.String(after.parent);
          break;
        case ChangeType::kChanged:
          json.Key("field");
          json.String(change.field->name);
          json.Key("old");
          WriteFieldValue(json, *change.field, before.record);
          json.Key("new");
          WriteFieldValue(json, *change.field, after.record);
          break;
      }
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.Finish();
}

}  // namespace

int RunDiff(const Arguments& arguments) {
  const std::vector<int> levels =
      arguments.hasLevel ? std::vector<int>{arguments.level} : std::vector<int>{0, 1, 2, 3};
  const FileArgument* driveMap = arguments.hasDriveMap ? &arguments.driveMap : nullptr;
  // The ids of both descriptions, numbered once: the levels key their elements by these numbers.
  IdTable ids;
  OldViews old(&ids);
  // A description that does not load is trouble, not a difference: 2, as cmp and diff give.
  int status = kExitOk;
  {
    // The library holds one state per process: OLD is kept as each level shows it, compactly,
    // and released before NEW loads.
    LoadedLibrary library;
    if (!LoadDescription(arguments.files[0], driveMap, levels.front(), &library, &status)) {
      return kExitUsage;
    }
    std::set<std::string> duplicates;
    for (const int level : levels) {
      library.SetLevel(level);
      old.levels.emplace_back();
      OldCollector collector(&ids, &old, &old.levels.back(), &duplicates);
      WalkTree(library, library.RootElements(), collector);
    }
    old.rowOfId = std::vector<uint32_t>();  // needed while OLD is walked only
    WarnDuplicates(arguments.files[0], duplicates);
  }
  // NEW is compared with OLD as each level is walked, and only what a difference names is kept.
  NewRecords kept;
  std::vector<std::vector<Change>> changes;
  {
    LoadedLibrary library;
    if (!LoadDescription(arguments.files[1], driveMap, levels.front(), &library, &status)) {
      return kExitUsage;
    }
    std::set<std::string> duplicates;
    for (std::size_t i = 0; i < levels.size(); ++i) {
      library.SetLevel(levels[i]);
      NewComparer comparer(&ids, old, old.levels[i], &kept, &duplicates);
      WalkTree(library, library.RootElements(), comparer);
      changes.push_back(comparer.Finish());
    }
    WarnDuplicates(arguments.files[1], duplicates);
  }
  bool differ = false;
  for (const std::vector<Change>& level : changes) differ = differ || !level.empty();
  const Sides sides(ids, old, kept);
  if (arguments.json) {
    WriteJson(std::cout, levels, changes, sides);
  } else {
    WriteText(std::cout, levels, changes, sides);
  }
  return differ ? kExitProblem : kExitOk;
}

}  // namespace cncfs::tool
