// Drive-map files and the text tables they are made from. The table holds one "key value" pair per
// line: the key is the line's first word, the value the rest of the line without the blanks around
// it (it may hold blanks and backslashes). Lines whose first character other than a blank is "#"
// are comments; blank lines are passed over.
#pragma once

#include <string>
#include <vector>

#include "common/CommandLine.h"

namespace cncfs::tool {

struct TableEntry {
  std::string key;
  std::string value;
  int line = 0;
};

struct TableProblem {
  int line = 0;
  bool error = true;  // false: a warning, the table is still written
  std::string message;
};

// Reads the table's text. The entries come in table order; the problems in line order. A key
// without a value and a key given twice are errors: the library's lookups only ever find the
// first entry of a key.
void ParseDriveMapTable(const std::string& text, std::vector<TableEntry>* entries,
                        std::vector<TableProblem>* problems);

// Whether the file is a drive-map file, which the library reads without looking: it can be read,
// is not empty, has the shape of a map's stream form, and its path is one the library can open.
// False with the reason printed and *status set (a text table is named as one, with the command
// that turns it into a drive-map file); a warning for bytes after the last entry.
bool CheckDriveMapFile(const FileArgument& file, int* status);
// The same check, printing nothing: the reason the file is no drive-map file, empty when it is
// one; a warning (bytes after the last entry) in *warning, when not null.
std::string DriveMapFileProblem(const FileArgument& file, std::string* warning);

}  // namespace cncfs::tool
