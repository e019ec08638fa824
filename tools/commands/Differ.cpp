#include "commands/Differ.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/JsonWriter.h"
#include "common/LibraryClient.h"
#include "common/TextOutput.h"

namespace cncfs::tool {

namespace {

// One element as a level sees it: its record and the id of its parent ("" under ROOT).
struct Entry {
  ElementRecord record;
  std::string parent;
};

// What one level shows of a description: the elements in pre-order, each id once, and where each
// id stands. The library finds an id as the first element with it in pre-order, so that one is
// the element a host gets for the id; later ones are left out.
struct LevelView {
  std::vector<Entry> entries;
  std::map<std::string, std::size_t> index;
};

// The views of a description at each of the levels, in their order. False with *status set when
// the description or the drive map does not load.
bool Collect(const FileArgument& description, const FileArgument* driveMap,
             const std::vector<int>& levels, std::vector<LevelView>* views, int* status) {
  std::set<std::string> duplicates;
  {
    // Released before the other description loads: the library holds one state per process.
    LoadedLibrary library;
    if (!LoadDescription(description, driveMap, levels.front(), &library, status)) return false;
    for (const int level : levels) {
      library.SetLevel(level);
      const std::vector<VisibleElement> tree = VisibleTree(library);
      LevelView view;
      for (const VisibleElement& element : tree) {
        const std::string& id = element.record.id;
        if (view.index.count(id) != 0) {
          duplicates.insert(id);
          continue;
        }
        view.index.emplace(id, view.entries.size());
        view.entries.push_back({element.record, element.parent == kTopLevel
                                                    ? std::string()
                                                    : tree[element.parent].record.id});
      }
      views->push_back(std::move(view));
    }
  }
  for (const std::string& id : duplicates) {
    Warn("more than one element of " + Quoted(description.name) + " has the id " + Quoted(id) +
         ": only the first in the order of the tree, the one the library finds, is compared");
  }
  return true;
}

// A field of a record that diff compares: a text, or a number with the word it is shown by.
// spare is left out: the library always leaves it empty.
struct Field {
  const char* name;   // as the JSON record names it
  const char* label;  // in the text output
  std::string ElementRecord::*text;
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

enum class ChangeType { kAppeared, kDisappeared, kMoved, kChanged };
const char* const kChangeWords[] = {"appeared", "disappeared", "moved", "changed"};

// One difference at one level. before is null for an element that appeared, after for one that
// disappeared; field is set for a changed one.
struct Change {
  ChangeType type;
  const Entry* before;
  const Entry* after;
  const Field* field;
};

// The differences between what one level shows of OLD and of NEW: the elements that disappeared,
// in OLD's pre-order, then those that appeared, moved or changed, in NEW's pre-order; a moved
// element's changed fields follow its move.
std::vector<Change> Compare(const LevelView& before, const LevelView& after) {
  std::vector<Change> changes;
  for (const Entry& entry : before.entries) {
    if (after.index.count(entry.record.id) == 0) {
      changes.push_back({ChangeType::kDisappeared, &entry, nullptr, nullptr});
    }
  }
  for (const Entry& entry : after.entries) {
    const auto found = before.index.find(entry.record.id);
    if (found == before.index.end()) {
      changes.push_back({ChangeType::kAppeared, nullptr, &entry, nullptr});
      continue;
    }
    const Entry& old = before.entries[found->second];
    if (old.parent != entry.parent) {
      changes.push_back({ChangeType::kMoved, &old, &entry, nullptr});
    }
    for (const Field& field : kFields) {
      if (Differs(field, old.record, entry.record)) {
        changes.push_back({ChangeType::kChanged, &old, &entry, &field});
      }
    }
  }
  return changes;
}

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

std::string ParentText(const std::string& parent) {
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

std::string ChangeLine(const Change& change) {
  std::string word = kChangeWords[static_cast<int>(change.type)];
  word.resize(12, ' ');
  std::string line = "  " + word;
  switch (change.type) {
    case ChangeType::kDisappeared:
      line += Named(change.before->record) + " from " + ParentText(change.before->parent) + ": " +
              ElementText(change.before->record);
      break;
    case ChangeType::kAppeared:
      line += Named(change.after->record) + " in " + ParentText(change.after->parent) + ": " +
              ElementText(change.after->record);
      break;
    case ChangeType::kMoved:
      line += Named(change.after->record) + " from " + ParentText(change.before->parent) + " to " +
              ParentText(change.after->parent);
      break;
    case ChangeType::kChanged:
      line += Named(change.after->record) + " " + change.field->label + ": " +
              FieldText(*change.field, change.before->record) + " -> " +
              FieldText(*change.field, change.after->record);
      break;
  }
  return line;
}

std::string Differences(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " difference" : " differences");
}

void WriteText(std::ostream& out, const std::vector<int>& levels,
               const std::vector<std::vector<Change>>& changes) {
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
    for (const Change& change : changes[i]) out << ChangeLine(change) << '\n';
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
               const std::vector<std::vector<Change>>& changes) {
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
      const Entry& entry = change.after != nullptr ? *change.after : *change.before;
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
          json.String(change.before->parent);
          json.Key("to");
          json.String(change.after->parent);
          break;
        case ChangeType::kChanged:
          json.Key("field");
          json.String(change.field->name);
          json.Key("old");
          WriteFieldValue(json, *change.field, change.before->record);
          json.Key("new");
          WriteFieldValue(json, *change.field, change.after->record);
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
  std::vector<LevelView> before;
  std::vector<LevelView> after;
  // A description that does not load is trouble, not a difference: 2, as cmp and diff give.
  int status = kExitOk;
  if (!Collect(arguments.files[0], driveMap, levels, &before, &status) ||
      !Collect(arguments.files[1], driveMap, levels, &after, &status)) {
    return kExitUsage;
  }
  std::vector<std::vector<Change>> changes;
  bool differ = false;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    changes.push_back(Compare(before[i], after[i]));
    differ = differ || !changes.back().empty();
  }
  if (arguments.json) {
    WriteJson(std::cout, levels, changes);
  } else {
    WriteText(std::cout, levels, changes);
  }
  return differ ? kExitProblem : kExitOk;
}

}  // namespace cncfs::tool
