// Element records as the cncfs command prints them with --json, read back strictly: the records
// of a listing, and the tree of "tree --json" as an outline.
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "JsonReader.h"

namespace cncfs::test {

struct Record {
  std::string id, name, spare, textId, path, logicalPath;
  long long accessLevel = 0, deviceType = 0, kind = 0;
  bool operator==(const Record& o) const {
    return id == o.id && name == o.name && spare == o.spare && textId == o.textId &&
           path == o.path && logicalPath == o.logicalPath && accessLevel == o.accessLevel &&
           deviceType == o.deviceType && kind == o.kind;
  }
};

void PrintTo(const Record& r, std::ostream* out);

// A record from a JSON object with exactly the record's nine members, in the record's order,
// followed in a tree by "repeated" (optional) and "children".
Record RecordOf(const Json& object, bool inTree);

// The records of "ls --json": one array of record objects.
std::vector<Record> ListedRecords(const std::string& output);

std::vector<std::string> Ids(const std::vector<Record>& records);

// The tree of "tree --json" as an outline: one line per entry, its id indented by two blanks per
// level, "(repeated)" after a repeated one; every record checked for its members.
std::vector<std::string> Outline(const std::string& output);

// The ids of every entry of the tree of "tree --json", its records checked as Outline checks them.
std::set<std::string> TreeIds(const std::string& output);

}  // namespace cncfs::test
