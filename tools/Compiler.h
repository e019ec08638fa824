// The compile command: a text description written in the binary form, which the library loads
// without parsing.
#pragma once

#include <string>

namespace cncfs::tool {

// Refuses a description in which check finds errors, which the binary form would carry along
// unseen, unless force is set.
int RunCompile(const std::string& input, const std::string& output, bool force);

}  // namespace cncfs::tool
