// The diff command: what changes for the users of each access level between two descriptions.
#pragma once

#include "common/CommandLine.h"

namespace cncfs::tool {

// The elements that appear, disappear, move to another parent or change between the descriptions
// of the two operands, at each of the levels 0 to 3 or at the one given; as text or as one JSON
// document. 0 when there is no difference, 1 when there is, 2 when a description does not load.
int RunDiff(const Arguments& arguments);

}  // namespace cncfs::tool
