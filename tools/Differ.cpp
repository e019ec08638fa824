/*
 * Answers the diff command with a message and the usage status.
 */
#include "Differ.h"

#include "TextOutput.h"

namespace cncfs::tool {

int RunDiff(const Arguments&) {
  return Fail(kExitUsage, "diff is not built yet");
}

}  // namespace cncfs::tool
