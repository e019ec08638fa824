#include "Decompiler.h"

#include "TextOutput.h"

namespace cncfs::tool {

int RunDecompile(const std::string&, const std::string&) {
  return Fail(kExitProblem, "decompile is not built yet");
}

}  // namespace cncfs::tool
