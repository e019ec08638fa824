// Fuzz target: the input as the byte stream an editor writes to `cncfs lsp`, served in this
// process to its end, each message answered and each analysis run before the next is read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lsp/LanguageServer.h"
#include "lsp/MessageReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cncfs::tool::lsp::ServerOptions options;
  options.synchronous = true;
  options.pause = std::chrono::milliseconds(0);
  cncfs::tool::lsp::RunLanguageServer(
      std::make_shared<cncfs::tool::lsp::MemorySource>(reinterpret_cast<const char*>(data), size),
      [](std::string_view) {}, [](const std::string&) {}, options);
  return 0;
}
