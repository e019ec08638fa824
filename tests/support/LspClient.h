// A client of `cncfs lsp` for the tests: starts the command with pipes for its standard input and
// output, writes messages in the protocol's framing, and reads what it answers with a deadline, so
// that a server that does not answer fails the test instead of hanging it.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace cncfs::test {

using LspJson = nlohmann::json;

// The framed form of a message.
std::string Framed(const LspJson& message);
// The messages of a stream of framed ones, as the server writes them; the bytes after the last
// whole one are left.
std::vector<LspJson> ReadFramed(const std::string& bytes);

class LspClient {
 public:
  static constexpr std::chrono::milliseconds kPatience{20000};

  // Starts program with these arguments; its standard error goes to errPath.
  LspClient(const std::vector<std::string>& words, const std::string& errPath);
  ~LspClient();
  LspClient(const LspClient&) = delete;
  LspClient& operator=(const LspClient&) = delete;

  // Writes bytes as they are.
  void SendBytes(const std::string& bytes);
  void Send(const LspJson& message) { SendBytes(Framed(message)); }
  // Sends a request; its id.
  int64_t Request(const std::string& method, const LspJson& params);
  void Notify(const std::string& method, const LspJson& params);
  // The next message the server writes; none when it writes none in time or ends.
  std::optional<LspJson> Next(std::chrono::milliseconds wait = kPatience);
  // The response to the request id, the other messages before it kept for Take.
  std::optional<LspJson> Response(const LspJson& id, std::chrono::milliseconds wait = kPatience);
  // The next notification of method (kept ones first), the others kept.
  std::optional<LspJson> Notification(const std::string& method,
                                      std::chrono::milliseconds wait = kPatience);
  // The messages kept so far, and those that come within wait, removed from the client.
  std::vector<LspJson> Take(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

  // initialize (with these client capabilities and other params), then initialized; the result.
  LspJson Initialize(const LspJson& params = LspJson::object());
  // didOpen of text at version 1.
  void Open(const std::string& uri, const std::string& text);

  // Closes the server's standard input.
  void CloseInput();
  // The exit status, waiting for it; -1 when it does not end in time (it is killed then).
  int Wait(std::chrono::milliseconds wait = kPatience);

 private:
  // Reads what the server wrote until a whole message is there or the deadline.
  std::optional<LspJson> ReadMessage(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int input_ = -1;   // the server's standard input
  int output_ = -1;  // its standard output
  std::string buffer_;
  std::deque<LspJson> kept_;
  int64_t nextId_ = 1;
  int status_ = -2;  // -2 while it runs
};

}  // namespace cncfs::test
