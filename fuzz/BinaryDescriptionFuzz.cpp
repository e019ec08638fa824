// Fuzz target: the input as a binary (.kvx) description.
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cncfs::fuzz::LoadAndList(cncfs::fuzz::WriteInput(data, size, ".kvx"), nullptr);
  return 0;
}
