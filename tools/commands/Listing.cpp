#include "commands/Listing.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/JsonWriter.h"
#include "common/LibraryClient.h"
#include "common/TextOutput.h"

namespace cncfs::tool {

namespace {

// The records as a table with a header line and aligned columns; an empty text shows as "-".
void WriteTable(std::ostream& out, const RecordList& records) {
  constexpr std::size_t kColumns = 8;
  using Row = std::array<std::string, kColumns>;
  std::vector<Row> rows;
  rows.push_back({"KIND", "LEVEL", "DEVICE", "ID", "NAME", "PATH", "TEXT-ID", "LOGICAL-PATH"});
  auto shown = [](std::string_view text) { return text.empty() ? "-" : Printable(text); };
  for (const ElementRecord& r : records) {
    rows.push_back({KindWord(r.kind), LevelName(r.accessLevel), DeviceWord(r.deviceType),
                    shown(r.id), shown(r.name), shown(r.path), shown(r.textId),
                    shown(r.logicalPath)});
  }
  std::array<std::size_t, kColumns> widths{};
  for (const Row& row : rows) {
    for (std::size_t c = 0; c < kColumns; ++c) {
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
  }
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < kColumns; ++c) {
      line += row[c];
      if (c + 1 < kColumns) line.append(widths[c] - DisplayWidth(row[c]) + 2, ' ');
    }
    out << line << '\n';
  }
}

// The tree drawn with indentation lines: one line per entry with its name (its text id when it
// has no name, its id when it has neither) and its path. The lines are box-drawing characters
// where the output takes UTF-8, ASCII elsewhere.
class TextTree : public TreeOutput {
 public:
  TextTree(std::ostream& out, bool utf8)
      : out_(out),
        branch_(utf8 ? "├── " : "|-- "),
        lastBranch_(utf8 ? "└── " : "`-- "),
        through_(utf8 ? "│   " : "|   ") {}

  void Enter(const ElementRecord& record, bool last, bool repeated) override {
    const std::string_view label = !record.name.empty()     ? record.name
                                   : !record.textId.empty() ? record.textId
                                                            : record.id;
    std::string line = prefix_ + (last ? lastBranch_ : branch_) + Printable(label);
    if (!record.path.empty()) line += "  " + Printable(record.path);
    if (repeated) line += "  (repeated id " + Printable(record.id) + ": see its first place)";
    out_ << line << '\n';
    if ((record.kind & 1) != 0) {
      ++directories_;
    } else {
      ++files_;
    }
    openPrefixes_.push_back(prefix_.size());
    prefix_ += last ? "    " : through_;
  }
  void Leave() override {
    prefix_.resize(openPrefixes_.back());
    openPrefixes_.pop_back();
  }
  void Summary() {
    out_ << '\n'
         << directories_ << (directories_ == 1 ? " directory, " : " directories, ") << files_
         << (files_ == 1 ? " file" : " files") << '\n';
  }

 private:
  std::ostream& out_;
  const char* const branch_;
  const char* const lastBranch_;
  const char* const through_;
  std::string prefix_;
  std::vector<std::size_t> openPrefixes_;
  uint64_t directories_ = 0;
  uint64_t files_ = 0;
};

// The tree as one JSON array of records, each with the array of its children ("children"); a
// directory whose id was met before also has "repeated": true and no children.
class JsonTree : public TreeOutput {
 public:
  explicit JsonTree(std::ostream& out) : json_(out) { json_.BeginArray(); }

  void Enter(const ElementRecord& record, bool, bool repeated) override {
    json_.BeginObject();
    WriteRecordMembers(json_, record);
    if (repeated) {
      json_.Key("repeated");
      json_.Bool(true);
    }
    json_.Key("children");
    json_.BeginArray();
  }
  void Leave() override {
    json_.EndArray();
    json_.EndObject();
  }
  void Finish() {
    json_.EndArray();
    json_.Finish();
  }

 private:
  JsonWriter json_;
};

}  // namespace

namespace {

// Says on standard error that the level sees nothing at the top, which an empty listing alone
// does not tell: whether the description has no element at all, or none visible at the level.
void WarnIfNothingVisible(LoadedLibrary& library, int level, bool empty) {
  if (!empty) return;
  library.SetLevel(0);
  const std::size_t all = library.RootElements().size();
  library.SetLevel(level);
  if (all == 0) {
    Warn("nothing to list: the library builds no element of this description");
  } else {
    Warn("level " + LevelName(level) + " sees nothing: " +
         (all == 1 ? std::string("its one top-level element is not")
                   : "none of its " + std::to_string(all) + " top-level elements is") +
         " visible there");
  }
}

// Loads the library with the description the first operand names, as the options say. False
// with *status set when it cannot.
bool LoadForListing(const Arguments& arguments, LoadedLibrary* library, int* status) {
  return LoadDescription(arguments.files[0], arguments.hasDriveMap ? &arguments.driveMap : nullptr,
                         arguments.level, library, status);
}

}  // namespace

int RunList(const Arguments& arguments) {
  LoadedLibrary library;
  int status = kExitOk;
  if (!LoadForListing(arguments, &library, &status)) return status;
  RecordList records;
  if (arguments.operands.size() < 2) {
    records = library.RootElements();
    WarnIfNothingVisible(library, arguments.level, records.empty());
  } else {
    const std::string id = NormalizeId(arguments.operands[1]);
    if (!library.Elements(id, &records)) {
      // Ids are compared byte for byte; one typed in another case is a slip worth naming.
      FoundElement element;
      if (library.Find(id, arguments.level, &element, true)) {
        return Fail(kExitProblem, "no element has the id " + Quoted(id) + "; did you mean " +
                                      Quoted(element.id) + "?");
      }
      return Fail(kExitProblem, "no element has the id " + Quoted(id));
    }
    // What a host at the level would not be told: an empty listing does not say why. (An element
    // only below a directory whose id an earlier one has is not met by the walk of Find: the
    // listing then stands without a word.)
    FoundElement element;
    if (library.Find(id, arguments.level, &element)) {
      if ((element.kind & 1) == 0) {
        return Fail(kExitProblem, Quoted(id) + " is a file, which has no children to list");
      }
      const std::string level = LevelName(arguments.level);
      if (element.accessLevel < arguments.level) {
        Warn(Quoted(id) + " itself is hidden at level " + level + " (its own level is " +
             LevelName(element.accessLevel) + "): a host does not see it there");
      }
      if (records.empty()) {
        Warn(element.children == 0 ? Quoted(id) + " has no children"
                                   : Quoted(id) + " has " + std::to_string(element.children) +
                                         (element.children == 1 ? " child" : " children") +
                                         ", none of them visible at level " + level);
      }
    }
  }
  if (arguments.json) {
    JsonWriter json(std::cout);
    json.BeginArray();
    for (const ElementRecord& record : records) {
      json.BeginObject();
      WriteRecordMembers(json, record);
      json.EndObject();
    }
    json.EndArray();
    json.Finish();
  } else {
    WriteTable(std::cout, records);
  }
  return kExitOk;
}

int RunTree(const Arguments& arguments) {
  LoadedLibrary library;
  int status = kExitOk;
  if (!LoadForListing(arguments, &library, &status)) return status;
  WarnIfNothingVisible(library, arguments.level, library.RootElements().empty());
  std::set<std::string> repeatedIds;
  if (arguments.json) {
    JsonTree output(std::cout);
    repeatedIds = WalkTree(library, library.RootElements(), output);
    output.Finish();
  } else {
    std::cout << Printable(arguments.files[0].name) << '\n';
    TextTree output(std::cout, OutputTakesUtf8());
    repeatedIds = WalkTree(library, library.RootElements(), output);
    output.Summary();
  }
  for (const std::string& id : repeatedIds) {
    Warn("more than one directory has the id " + Quoted(id) +
         "; the library lists the children of the first for each, so they are shown once");
  }
  return kExitOk;
}

}  // namespace cncfs::tool
