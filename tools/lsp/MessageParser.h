// The JSON of one message, parsed so that a description's text in it is held once: long string
// values are decoded straight out of the message's bytes, which are then let go, and moved into
// the document instead of being copied through the parser's buffers.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace cncfs::tool::lsp {

// The message of body; false with *error set when it is no JSON or no UTF-8. String values of
// at least longString bytes are decoded before the rest is parsed.
bool ParseMessage(std::string body, nlohmann::json* message, std::string* error,
                  std::size_t longString = 64 * 1024);

}  // namespace cncfs::tool::lsp
