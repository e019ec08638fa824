// The ls and tree commands: what a user at an access level sees, asked of the shared library
// through its six functions exactly as an operator program asks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CommandLine.h"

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
  // The visible top-level elements; empty when none is visible.
  std::vector<ElementRecord> RootElements();
  // The visible children of the element with this id; false when no element has it.
  bool Elements(const std::string& id, std::vector<ElementRecord>* records);
  // The record of the element the library finds for this id, as the lowest level sees it, and
  // how many children it has at that level; false when no element has the id. Sets the access
  // level back to level afterwards.
  bool Find(const std::string& id, int level, ElementRecord* record, std::size_t* children);

 private:
  bool loaded_ = false;
};

// "{" + id + "}", adding whichever brace id lacks.
std::string NormalizeId(const std::string& id);

int RunList(const Arguments& arguments);
int RunTree(const Arguments& arguments);

}  // namespace cncfs::tool
