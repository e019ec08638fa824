// The first damage in a binary description (.kvx). The library reads that form without looking:
// it never verifies the checksums, and a damaged file loads as whatever its bytes say, which may
// be an empty or a partial listing. The check walks the frames as the library reads them and
// verifies each checksum and the structure around it.
#pragma once

#include <cstdint>
#include <string>

namespace cncfs::tool {

struct BinaryDamage {
  bool found = false;
  uint64_t offset = 0;  // the byte of the file where the damaged frame or record begins
  std::string problem;
};

BinaryDamage FindBinaryDamage(const std::string& bytes);

// Whether bytes begin with an intact frame: a checksum and the four bytes it is the checksum of,
// as the node count begins the binary form. The form has no magic number; text begins so only by
// a chance of one in four billion.
bool HasIntactFirstFrame(const std::string& bytes);

}  // namespace cncfs::tool
