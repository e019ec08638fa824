// Fuzz target: the input as an XML text description.
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cncfs::fuzz::LoadAndList(cncfs::fuzz::WriteInput(data, size, ".xml"), nullptr);
  return 0;
}
