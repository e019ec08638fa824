// The check command: reads a description with the library's own reader and builders, with
// observers attached, and reports what they tell: everything that makes the library stop reading
// or leave something out (errors), what it takes but is almost surely not what was meant
// (warnings), and which elements an error keeps from being built (notes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/CommandLine.h"

namespace cncfs::tool {

// No node: a finding on the text or the file as a whole, a section's parent.
constexpr std::size_t kNoNode = static_cast<std::size_t>(-1);

struct Finding {
  enum class Severity { kError, kWarning, kNote };
  Severity severity = Severity::kError;
  // Where the finding is, in the text form: line and column from 1; 0 for none.
  int32_t line = 0;
  int32_t column = 0;
  // Where it is otherwise: a node path in the binary form ("/root[1]/dir[2]"), or "byte N";
  // empty (with line 0) for the file as a whole.
  std::string place;
  std::string message;
  // The node it is about, counting the nodes the builders were handed from 0; kNoNode for none.
  std::size_t node = kNoNode;
};

// A node the builders were handed, as a report on the description shows it.
struct CheckedNode {
  std::size_t parent = kNoNode;  // the node that holds it; kNoNode for a section
  std::string name;
  std::string uuid;  // its first "uuid" attribute
  // Where it is: its '<' in the text form, its path in the binary form, as findings say it.
  int32_t line = 0;
  int32_t column = 0;
  std::string place;
  bool built = false;    // an element was made of it (it is listed unless its level hides it)
  std::string id;        // the element's id, when built
  bool error = false;    // an error of its own keeps it from being built
  std::string cutShort;  // "at 4:5": the error that keeps it from being built, when another's
};

struct CheckReport {
  enum class Status {
    kChecked,     // findings holds everything found
    kCannotOpen,  // reason is the message that says why
    kOutOfMemory,
  };
  Status status = Status::kChecked;
  std::string reason;
  // In the order of the text, findings on the whole file last.
  std::vector<Finding> findings;
  // Every node in the order the builders were handed them, when asked for.
  std::vector<CheckedNode> nodes;

  std::size_t Count(Finding::Severity severity) const;
};

// Checks the description at path; "-" reads standard input, as the binary form when it begins
// with an intact frame and as XML text otherwise. The form of a file follows the name, as the
// library chooses it; bytes of the other form, or text behind a UTF-8 byte-order mark, are one
// error that says so. With nodes, the report also holds every node. The paths are judged as the
// drive-map file at driveMapPath translates them (null: the built-in table).
CheckReport CheckDescription(const std::string& path, bool nodes = false,
                             const std::string* driveMapPath = nullptr);

// The check command on each of paths, in turn: the findings as "FILE:LINE:COLUMN: error: …"
// lines and a summary per file, or, with json, one JSON document for them all, in which a file
// that cannot be read counts as one error. 0 when nothing was found, 1 when anything was (or a
// file could not be read). driveMap: a drive-map file to judge the paths by, refused when it is
// none (null: the built-in table).
int RunCheck(const std::vector<std::string>& paths, bool json,
             const FileArgument* driveMap = nullptr);

}  // namespace cncfs::tool
