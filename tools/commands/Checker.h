// The check command: the findings of CheckDescription on each file, as lines of text or as one
// JSON document.
#pragma once

#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "common/DescriptionCheck.h"

namespace cncfs::tool {

// The check command on each of paths, in turn: the findings as "FILE:LINE:COLUMN: error: …"
// lines and a summary per file, or, with json, one JSON document for them all, in which a file
// that cannot be read counts as one error. 0 when nothing was found, 1 when anything was (or a
// file could not be read). driveMap: a drive-map file to judge the paths by, refused when it is
// none (null: the built-in table).
int RunCheck(const std::vector<std::string>& paths, bool json,
             const FileArgument* driveMap = nullptr);

}  // namespace cncfs::tool
