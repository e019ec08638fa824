// The ls and tree commands: what a user at an access level sees, asked of the shared library
// through its six functions exactly as an operator program asks.
#pragma once

#include "common/CommandLine.h"

namespace cncfs::tool {

int RunList(const Arguments& arguments);
int RunTree(const Arguments& arguments);

}  // namespace cncfs::tool
