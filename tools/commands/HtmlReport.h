// The report command: one self-contained HTML page that shows a description's whole tree, which
// user of the access levels 0 to 3 sees each element, what the library makes of it, and what
// check finds in it.
#pragma once

#include "common/CommandLine.h"

namespace cncfs::tool {

// The page of the description named by the one operand, with the drive map given, written to the
// output. 0 when it is written, 1 when the description cannot be read or the page not written.
int RunReport(const Arguments& arguments);

}  // namespace cncfs::tool
