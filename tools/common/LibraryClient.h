// The command's client of the shared library: loading a description through its six functions,
// as an operator program does, and walking what the users of an access level see.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "common/JsonWriter.h"

namespace cncfs::tool {

// One element record, copied out of the array the library handed over.
struct ElementRecord {
  std::string id;
  std::string name;
  std::string spare;
  std::string textId;
  std::string path;
  std::string logicalPath;
  int32_t accessLevel = 0;
  int32_t deviceType = 0;
  int32_t kind = 0;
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
  std::vector<ElementRecord> RootElements();
  // The visible children of the element with this id; false when no element has it.
  bool Elements(const std::string& id, std::vector<ElementRecord>* records);
  // The record of the element the library finds for this id, as the lowest level sees it, and
  // how many children it has at that level; false when no element has the id. With ignoreCase,
  // the first element whose id differs from it at most in case (which the library does not find
  // by it). Sets the access level back to level afterwards.
  bool Find(const std::string& id, int level, ElementRecord* record, std::size_t* children,
            bool ignoreCase = false);

 private:
  bool loaded_ = false;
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

// The whole tree the level set last sees, asked through GetRootElements and GetElements.
std::vector<VisibleElement> VisibleTree(LoadedLibrary& library);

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
                               TreeOutput& output);

// "dir", "file" for the kinds of a record; the number for others.
std::string KindWord(int32_t kind);
// The type word of a device type (VIRT, CF, USB, NCK, PLC, RS232); the number for others.
std::string DeviceWord(int32_t deviceType);

// The nine fields of a record as members of the open JSON object, named as in the record.
void WriteRecordMembers(JsonWriter& json, const ElementRecord& record);

// "{" + id + "}", adding whichever brace id lacks.
std::string NormalizeId(const std::string& id);

}  // namespace cncfs::tool
