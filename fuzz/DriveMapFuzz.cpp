// Fuzz target: the input as the drive-map file of a small description.
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cncfs::fuzz::LoadAndList(cncfs::fuzz::SmallDescription(),
                           cncfs::fuzz::WriteInput(data, size, ".map"));
  return 0;
}
