// Reading a whole input file for the commands that look at its bytes themselves.
#pragma once

#include <string>

namespace cncfs::tool {

// Appends the whole file at path to *bytes. False with *reason set when it is a directory or
// cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* reason);

}  // namespace cncfs::tool
