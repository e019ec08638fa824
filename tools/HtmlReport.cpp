/*
 * Answers the report command with a message and the problem status.
 */
#include "HtmlReport.h"

#include "TextOutput.h"

namespace cncfs::tool {

int RunReport(const Arguments&) {
  return Fail(kExitProblem, "report is not built yet");
}

}  // namespace cncfs::tool
