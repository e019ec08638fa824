// The compile command: a text description written in the binary form, which the library loads
// without parsing.
#pragma once

#include <string>

namespace cncfs::tool {

int RunCompile(const std::string& input, const std::string& output);

}  // namespace cncfs::tool
