// The drive-map commands: drive-map make writes a drive-map file from a text table, drive-map show
// prints a drive-map file as one.
#pragma once

#include <string>

#include "common/CommandLine.h"

namespace cncfs::tool {

// Writes the drive-map file of the table input to output ("-": standard output). Refuses to
// overwrite a file that holds a description.
int RunDriveMapMake(const FileArgument& input, const std::string& output);

// Prints the entries of the drive-map file, one "key<TAB>value" line each, in the order the
// library reads them.
int RunDriveMapShow(const FileArgument& file);

}  // namespace cncfs::tool
