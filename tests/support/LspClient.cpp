/*
 * Talks to a server process over two pipes, in the Content-Length framing of the Language Server
 * Protocol. Outgoing messages are dumped to JSON, framed and written in full. Incoming bytes
 * gather in buffer_, from which TakeBody cuts one body at a time for ReadMessage. Response and
 * Notification put what they read but were not asked for into kept_, in order of arrival, and the
 * reading calls look there before they turn to the pipe. Waits for messages run against one
 * deadline fixed at their start, so steady traffic cannot prolong them.
 */
#include "LspClient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

extern char** environ;

namespace cncfs::test {

namespace {

// The body of the first whole message in bytes, which is then removed from them; none when no
// whole message is there yet.
std::optional<std::string> TakeBody(std::string* bytes) {
  // The blank line ends the header, and its 4 bytes are skipped to reach the body. For
  // "Content-Length: 2", the blank line and "{}", blank is 17, the body starts at 21, and 23 bytes
  // must be there.
  const std::size_t blank = bytes->find("\r\n\r\n");
  if (blank == std::string::npos) return std::nullopt;
  const std::string header = bytes->substr(0, blank);
  const std::string name = "Content-Length: ";
  const std::size_t at = header.find(name);
  if (at == std::string::npos) {
    ADD_FAILURE() << "a header without Content-Length: " << header;
    // Without a length the start of the next message is unknown, and bytes left here would fail
    // again at the next call.
    bytes->clear();
    return std::nullopt;
  }
  // The number ends at the first character that is no digit, so another header field may follow
  // it.
  const std::size_t length = std::stoul(header.substr(at + name.size()));
  // A partial message stays untouched, so the caller can append more bytes and try again.
  if (bytes->size() < blank + 4 + length) return std::nullopt;
  std::string body = bytes->substr(blank + 4, length);
  bytes->erase(0, blank + 4 + length);
  return body;
}

}  // namespace

std::string Framed(const LspJson& message) {
  // The length counts the bytes of the dumped UTF-8, not its characters, so it has to come from
  // the finished body.
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::vector<LspJson> ReadFramed(const std::string& bytes) {
  std::vector<LspJson> messages;
  std::string rest = bytes;
  while (const std::optional<std::string> body = TakeBody(&rest)) {
    messages.push_back(LspJson::parse(*body));
  }
  return messages;
}

LspClient::LspClient(const std::vector<std::string>& words, const std::string& errPath) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    ADD_FAILURE() << "cannot make pipes";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // The server must not hold the client's ends: with its own copy of in[1] open, it would never
  // see the end of its input after CloseInput.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> copies(words);
  std::vector<char*> argv;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  // argv[0] is taken as a path; posix_spawn does not search the PATH for it.
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With out[1] still open here, reading would never report the end of the output once the server
  // is gone.
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_ = out[0];
  // Programs the test starts later must not inherit these ends, or a copy of input_ would keep the
  // server's input open.
  fcntl(input_, F_SETFD, FD_CLOEXEC);
  fcntl(output_, F_SETFD, FD_CLOEXEC);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot run " << words[0];
    // With no process, Wait returns -2 at once and the destructor kills nothing.
    pid_ = -1;
  }
  // A server that ends early must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
}

LspClient::~LspClient() {
  CloseInput();
  // A status of -2 means Wait has not collected the process yet. After it has, the system may give
  // the number to another process, which must not be killed.
  if (status_ == -2 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) close(output_);
}

void LspClient::SendBytes(const std::string& bytes) {
  std::size_t sent = 0;
  while (input_ >= 0 && sent < bytes.size()) {
    // A pipe may take only part of the bytes, so the rest is sent in further rounds. After
    // CloseInput nothing is written at all.
    const ssize_t n = write(input_, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) {
      ADD_FAILURE() << "the server takes no more input";
      return;
    }
    sent += static_cast<std::size_t>(n);
  }
}

int64_t LspClient::Request(const std::string& method, const LspJson& params) {
  const int64_t id = nextId_++;
  Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  return id;
}

void LspClient::Notify(const std::string& method, const LspJson& params) {
  Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

std::optional<LspJson> LspClient::ReadMessage(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // The buffer comes before the clock, as one read may have brought several messages; those are
    // returned even when the deadline has passed.
    if (std::optional<std::string> body = TakeBody(&buffer_)) return LspJson::parse(*body);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Less than a millisecond counts as nothing left. With a wait of 0 the pipe is therefore not
    // read, and only messages already in buffer_ come back.
    if (left.count() <= 0 || output_ < 0) return std::nullopt;
    pollfd ready{output_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[65536];
    const ssize_t n = read(output_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;  // the server ended
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<LspJson> LspClient::Next(std::chrono::milliseconds wait) {
  if (!kept_.empty()) {
    LspJson first = std::move(kept_.front());
    kept_.pop_front();
    return first;
  }
  return ReadMessage(std::chrono::steady_clock::now() + wait);
}

std::optional<LspJson> LspClient::Response(const LspJson& id, std::chrono::milliseconds wait) {
  for (auto i = kept_.begin(); i != kept_.end(); ++i) {
    // A message with "method" is the server's own request or notification. Its requests are
    // numbered independently, so its request 1 must not pass for the response to the client's
    // request 1.
    if (!i->contains("method") && i->value("id", LspJson()) == id) {
      LspJson found = std::move(*i);
      kept_.erase(i);
      return found;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::optional<LspJson> message = ReadMessage(deadline)) {
    if (!message->contains("method") && message->value("id", LspJson()) == id) return message;
    kept_.push_back(std::move(*message));
  }
  ADD_FAILURE() << "no response to request " << id.dump();
  return std::nullopt;
}

std::optional<LspJson> LspClient::Notification(const std::string& method,
                                               std::chrono::milliseconds wait) {
  for (auto i = kept_.begin(); i != kept_.end(); ++i) {
    if (i->value("method", "") == method && !i->contains("id")) {
      LspJson found = std::move(*i);
      kept_.erase(i);
      return found;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::optional<LspJson> message = ReadMessage(deadline)) {
    if (message->value("method", "") == method && !message->contains("id")) return message;
    kept_.push_back(std::move(*message));
  }
  // Unlike in Response, silence is no failure here, so a test can check that a notification does
  // not come.
  return std::nullopt;
}

std::vector<LspJson> LspClient::Take(std::chrono::milliseconds wait) {
  std::vector<LspJson> messages(kept_.begin(), kept_.end());
  kept_.clear();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // This runs until the wait is used up or the output ends, however many messages come.
  while (std::optional<LspJson> message = ReadMessage(deadline)) {
    messages.push_back(std::move(*message));
  }
  return messages;
}

LspJson LspClient::Initialize(const LspJson& params) {
  LspJson all = params;
  // The protocol requires this member, so an empty object stands in when the caller gives none.
  if (!all.contains("capabilities")) all["capabilities"] = LspJson::object();
  const int64_t id = Request("initialize", all);
  const std::optional<LspJson> response = Response(id);
  Notify("initialized", LspJson::object());
  // An error response has no "result" and gives null, as does a missing response.
  return response ? response->value("result", LspJson()) : LspJson();
}

void LspClient::Open(const std::string& uri, const std::string& text) {
  Notify("textDocument/didOpen",
         {{"textDocument", {{"uri", uri}, {"languageId", "xml"}, {"version", 1}, {"text", text}}}});
}

void LspClient::CloseInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

int LspClient::Wait(std::chrono::milliseconds wait) {
  // A process can be collected only once, so later calls get the stored status.
  if (status_ != -2 || pid_ <= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      status_ = -1;
      ADD_FAILURE() << "the server did not end";
      return status_;
    }
    // What it still writes is read meanwhile, so that it does not wait on a full pipe.
    pollfd ready{output_, POLLIN, 0};
    if (output_ >= 0 && poll(&ready, 1, 2) > 0) {
      char chunk[65536];
      const ssize_t n = read(output_, chunk, sizeof chunk);
      if (n > 0) buffer_.append(chunk, static_cast<std::size_t>(n));
      // At the end of the output poll returns at once, so without this pause the loop would spin
      // until the process ends.
      if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } else if (output_ < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // An exit with 3 gives 3; an end by a signal gives -1.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return status_;
}

}  // namespace cncfs::test
