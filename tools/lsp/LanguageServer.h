// The language server for descriptions: JSON-RPC 2.0 messages in the protocol's framing, read
// from one stream and answered on another. A reader thread reads and parses the messages into a
// queue, so that a request whose cancellation arrives while it waits is answered as cancelled;
// the dispatcher answers them in order; one worker thread analyses the documents and publishes
// their diagnostics.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lsp/MessageReader.h"

namespace cncfs::tool::lsp {

struct ServerOptions {
  // How long typing pauses before a changed document is analysed.
  std::chrono::milliseconds pause{50};
  // No threads: each message is read, answered and its analyses run before the next is read.
  bool synchronous = false;
  // The largest message body taken; a larger one is skipped without being held.
  std::size_t messageLimit = std::size_t{256} << 20;
};

// Receives each message the server writes in two pieces, called one after the other: the header,
// then the body.
using MessageSink = std::function<void(std::string_view)>;
// Receives each line for the log, without its line end.
using LogSink = std::function<void(const std::string&)>;

// Serves the messages of input until an exit notification or the input's end. The exit status:
// 0 after exit once shutdown was answered; 1 after exit without it, or at the input's end.
int RunLanguageServer(std::shared_ptr<ByteSource> input, MessageSink output, LogSink log,
                      const ServerOptions& options);

// `cncfs lsp`: the server on standard input and output, its log on standard error.
int RunLanguageServerCommand();

}  // namespace cncfs::tool::lsp
