// The decompile command: the text form of a binary description, which compiles back to it.
#pragma once

#include <string>

#include "common/CommandLine.h"

namespace cncfs::tool {

// Writes the text form of the binary description input to output, indented, every attribute in
// its order ("-": standard output). Refuses, writing nothing, a description that the text form
// cannot hold as it is: one that would read back as another document.
int RunDecompile(const FileArgument& input, const std::string& output);

}  // namespace cncfs::tool
