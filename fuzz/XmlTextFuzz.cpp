// Fuzz target: the input as an XML text description.
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* description = cncfs::fuzz::WriteInput(data, size, ".xml");
  cncfs::fuzz::LoadAndList(description, nullptr);
  cncfs::fuzz::BuildObservedAndPlain(description);
  return 0;
}
