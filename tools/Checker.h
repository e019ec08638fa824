// The check command: everything in a description that makes the library stop reading it or
// leave elements out without a word. The checker reads the description itself and walks it by
// the library's own rules: the sections in document order, each "root" section through the model
// builder's rules and each "VirtualNames" section through those of the display-name loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DescriptionReader.h"

namespace cncfs::tool {

struct Finding {
  enum class Kind {
    kError,  // a cause: what the description gets wrong
    kNote,   // a consequence: an element that is therefore not built or an entry not read
  };
  Kind kind = Kind::kError;
  // The node it is about (its position or path tells where), or -1 for the whole file.
  int32_t node = -1;
  std::string message;
};

// The findings on a description that was read, in document order.
std::vector<Finding> CheckDescription(const Description& description);

// Where a node stands, for messages: "LINE:COLUMN" for text, its node path for the binary form.
std::string Location(const Description& description, int32_t node);

// The check command on one file.
int RunCheck(const std::string& path);

}  // namespace cncfs::tool
