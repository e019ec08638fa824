#include "common/LibraryClient.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "FileStream.h"
#include "XmlDocument.h"
#include "cncfs.h"
#include "common/BinaryCheck.h"
#include "common/DriveMapTable.h"
#include "common/InputFile.h"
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

}  // namespace cncfs::tool
