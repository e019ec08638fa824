// The compile command: a text description written in the binary form, which the library loads
// without parsing.
#pragma once

#include <string>

#include "common/CommandLine.h"

namespace cncfs::tool {

// Writes the binary form of the text description input to output ("-": standard output).
// Refuses a description in which check finds errors, which the binary form would carry along
// unseen, unless force is set and the text parses, so that there is something to write.
int RunCompile(const FileArgument& input, const std::string& output, bool force);

}  // namespace cncfs::tool
