#include "commands/Listing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <utility>

#include "FileStream.h"
#include "XmlDocument.h"
#include "cncfs.h"
#include "common/BinaryCheck.h"
#include "common/DriveMapTable.h"
#include "common/InputFile.h"
#include "common/JsonWriter.h"
#include "common/TextOutput.h"

namespace cncfs::tool {

namespace {

std::string Text(const char* text) {
  return text != nullptr ? std::string(text) : std::string();
}

// Copies the records out of an array the library handed over and gives the array back.
std::vector<ElementRecord> TakeRecords(ElementInfo* array, int count) {
  std::vector<ElementRecord> records;
  if (array == nullptr) return records;
  records.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (int i = 0; i < count; ++i) {
    const ElementInfo& info = array[i];
    records.push_back({Text(info.id), Text(info.name), Text(info.spare), Text(info.textId),
                       Text(info.path), Text(info.logicalPath), info.accessLevel, info.deviceType,
                       info.kind});
  }
  ReleaseElementArray(&array, count);
  return records;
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

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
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

namespace {

// The records as a table with a header line and aligned columns; an empty text shows as "-".
void WriteTable(std::ostream& out, const std::vector<ElementRecord>& records) {
  constexpr std::size_t kColumns = 8;
  using Row = std::array<std::string, kColumns>;
  std::vector<Row> rows;
  rows.push_back({"KIND", "LEVEL", "DEVICE", "ID", "NAME", "PATH", "TEXT-ID", "LOGICAL-PATH"});
  auto shown = [](const std::string& text) { return text.empty() ? "-" : Printable(text); };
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

// Receives the entries of a tree walk in pre-order.
class TreeOutput {
 public:
  virtual ~TreeOutput() = default;
  // An entry; last when it ends its sibling list, repeated when it is a directory whose id was
  // met before, so that its children are not asked for again.
  virtual void Enter(const ElementRecord& record, bool last, bool repeated) = 0;
  // The entry entered last that is still open ends; its children, if any, came before.
  virtual void Leave() = 0;
};

// Walks the tree below the top-level records with an explicit stack, asking the library for the
// children of every directory. The library looks an id up as the first element that has it, so
// every directory with an id met before would show that element's children again, and one whose
// id is that of an ancestor would do so without end: such a directory is shown, its children not.
// Returns the ids that occurred more than once.
std::set<std::string> WalkTree(LoadedLibrary& library, std::vector<ElementRecord> top,
                               TreeOutput& output) {
  struct Frame {
    std::vector<ElementRecord> records;
    std::size_t next = 0;
  };
  std::set<std::string> expanded;
  std::set<std::string> repeatedIds;
  std::vector<Frame> stack;
  stack.push_back({std::move(top), 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.records.size()) {
      stack.pop_back();
      if (!stack.empty()) output.Leave();  // the directory whose children these were
      continue;
    }
    const ElementRecord record = std::move(frame.records[frame.next++]);
    const bool last = frame.next == frame.records.size();
    const bool directory = (record.kind & 1) != 0;
    const bool repeated = directory && !expanded.insert(record.id).second;
    if (repeated) repeatedIds.insert(record.id);
    output.Enter(record, last, repeated);
    std::vector<ElementRecord> children;
    if (directory && !repeated && library.Elements(record.id, &children)) {
      stack.push_back({std::move(children), 0});  // frame is not used after this
    } else {
      output.Leave();
    }
  }
  return repeatedIds;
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
    const std::string& label = !record.name.empty()     ? record.name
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

std::vector<ElementRecord> LoadedLibrary::RootElements() {
  ElementInfo* array = nullptr;
  int count = 0;
  if (GetRootElements(&array, &count) != 0) return {};
  return TakeRecords(array, count);
}

bool LoadedLibrary::Elements(const std::string& id, std::vector<ElementRecord>* records) {
  ElementInfo* array = nullptr;
  int count = 0;
  const char* text = id.c_str();
  if (GetElements(&text, &array, &count) != 0) return false;
  *records = TakeRecords(array, count);
  return true;
}

bool LoadedLibrary::Find(const std::string& id, int level, ElementRecord* record,
                         std::size_t* children, bool ignoreCase) {
  // The library finds the first element with the id in pre-order; the records of every level
  // walked in that order, descending into each directory id once, meet it first too.
  SetAccLvl(0);
  bool found = false;
  std::set<std::string> expanded;
  std::vector<std::vector<ElementRecord>> stack{RootElements()};
  std::vector<std::size_t> next{0};
  while (!stack.empty() && !found) {
    if (next.back() == stack.back().size()) {
      stack.pop_back();
      next.pop_back();
      continue;
    }
    const ElementRecord current = stack.back()[next.back()++];
    if (ignoreCase ? EqualIgnoringCase(current.id, id) : current.id == id) {
      *record = current;
      std::vector<ElementRecord> below;
      *children = Elements(current.id, &below) ? below.size() : 0;
      found = true;
    } else if ((current.kind & 1) != 0 && expanded.insert(current.id).second) {
      std::vector<ElementRecord> below;
      if (Elements(current.id, &below)) {
        stack.push_back(std::move(below));
        next.push_back(0);
      }
    }
  }
  SetAccLvl(level);
  return found;
}

std::vector<VisibleElement> VisibleTree(LoadedLibrary& library) {
  // Each entry's parent is the entry entered last that is still open.
  class Collector : public TreeOutput {
   public:
    void Enter(const ElementRecord& record, bool, bool repeated) override {
      elements.push_back({record, open_.empty() ? kTopLevel : open_.back(), repeated});
      open_.push_back(elements.size() - 1);
    }
    void Leave() override { open_.pop_back(); }
    std::vector<VisibleElement> elements;

   private:
    std::vector<std::size_t> open_;
  };
  Collector collector;
  WalkTree(library, library.RootElements(), collector);
  return std::move(collector.elements);
}

std::string NormalizeId(const std::string& id) {
  std::string normalized = id;
  if (normalized.empty() || normalized.front() != '{') normalized.insert(0, 1, '{');
  if (normalized.size() < 2 || normalized.back() != '}') normalized += '}';
  return normalized;
}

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
  std::vector<ElementRecord> records;
  if (arguments.operands.size() < 2) {
    records = library.RootElements();
    WarnIfNothingVisible(library, arguments.level, records.empty());
  } else {
    const std::string id = NormalizeId(arguments.operands[1]);
    if (!library.Elements(id, &records)) {
      // Ids are compared byte for byte; one typed in another case is a slip worth naming.
      ElementRecord element;
      std::size_t children = 0;
      if (library.Find(id, arguments.level, &element, &children, true)) {
        return Fail(kExitProblem, "no element has the id " + Quoted(id) + "; did you mean " +
                                      Quoted(element.id) + "?");
      }
      return Fail(kExitProblem, "no element has the id " + Quoted(id));
    }
    // What a host at the level would not be told: an empty listing does not say why. (An element
    // only below a directory whose id an earlier one has is not met by the walk of Find: the
    // listing then stands without a word.)
    ElementRecord element;
    std::size_t children = 0;
    if (library.Find(id, arguments.level, &element, &children)) {
      if ((element.kind & 1) == 0) {
        return Fail(kExitProblem, Quoted(id) + " is a file, which has no children to list");
      }
      const std::string level = LevelName(arguments.level);
      if (element.accessLevel < arguments.level) {
        Warn(Quoted(id) + " itself is hidden at level " + level + " (its own level is " +
             LevelName(element.accessLevel) + "): a host does not see it there");
      }
      if (records.empty()) {
        Warn(children == 0 ? Quoted(id) + " has no children"
                           : Quoted(id) + " has " + std::to_string(children) +
                                 (children == 1 ? " child" : " children") +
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
