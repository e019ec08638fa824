/*
 * Runs a language server: JSON-RPC messages are read, dispatched one at a time and answered, and
 * the findings of finished analyses are published. A reader thread parses messages into a queue
 * and applies cancellations to requests still waiting there; the dispatcher takes them out in
 * order. Document changes go to the scheduler, whose worker calls back to publish, so output is
 * serialised by a mutex. Requests work on the current text and on the newest finished analysis,
 * which may be older or absent. A client must initialize first; an exit after shutdown gives
 * status 0, otherwise 1. In synchronous mode everything runs on the calling thread.
 */
#include "lsp/LanguageServer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/CommandLine.h"
#include "common/DriveMapTable.h"
#include "common/StandardStreams.h"
#include "common/TextOutput.h"
#include "lsp/DescriptionAnalysis.h"
#include "lsp/DescriptionFeatures.h"
#include "lsp/DiagnosticsScheduler.h"
#include "lsp/MessageParser.h"
#include "lsp/TextDocument.h"

#ifdef __GLIBC__
#  include <malloc.h>
#endif

#ifndef CNCFS_VERSION
#  error "CNCFS_VERSION must name the project version"
#endif

namespace cncfs::tool::lsp {

namespace {

using Json = nlohmann::json;

// The protocol's error codes.
constexpr int kParseError = -32700;
// Besides malformed messages, this answers a message over the size limit, a second initialize, and
// requests after shutdown.
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
// Answers a request other than initialize while the state is still kWaiting.
constexpr int kServerNotInitialized = -32002;
// Sent only for a request that was marked while it still waited in the queue.
constexpr int kRequestCancelled = -32800;

// A message above this size is followed by giving the memory it took back to the system.
constexpr std::size_t kLargeMessage = std::size_t{1} << 20;

// Params that are not what the method takes: answered with kInvalidParams.
class ParamsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Compact JSON on one line. With the replace handler, bytes that are no UTF-8 become replacement
// characters; the default handler would throw, and the message would be lost.
std::string Dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The member name of object, which must be there and be an object.
const Json& Object(const Json& object, const char* name) {
  // On a value that is no object, find gives end(), so a wrong outer type ends in the same
  // ParamsError as a missing member.
  const auto found = object.find(name);
  if (found == object.end() || !found->is_object()) {
    throw ParamsError(std::string("'") + name + "' must be an object");
  }
  return *found;
}

// The same check as Object, on a message that may be changed: DidOpen moves the text out of what
// it returns.
Json& MutableObject(Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_object()) {
    throw ParamsError(std::string("'") + name + "' must be an object");
  }
  return *found;
}

// The reference points into the message, so it holds only while the message lives and the member
// is not moved from or replaced.
const std::string& StringMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) {
    throw ParamsError(std::string("'") + name + "' must be a string");
  }
  return found->get_ref<const std::string&>();
}

int64_t IntegerMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  // True for signed and unsigned integers alike; a fraction is refused, even 1.0, which is parsed
  // as a floating-point number.
  if (found == object.end() || !found->is_number_integer()) {
    throw ParamsError(std::string("'") + name + "' must be an integer");
  }
  return found->get<int64_t>();
}

// A line or character number: an integer from 0; a larger one than positions hold is the most
// they hold, which the conversion clamps to the text.
uint32_t PositionNumber(const Json& object, const char* name) {
  const auto found = object.find(name);
  // The parser stores integers from 0 as unsigned, so only a signed one can be negative: -1 is
  // refused here, before the conversion below would turn it into a huge number.
  if (found == object.end() || !found->is_number_integer() ||
      (found->is_number_integer() && !found->is_number_unsigned() && found->get<int64_t>() < 0)) {
    throw ParamsError(std::string("'") + name + "' must be an integer from 0");
  }
  const uint64_t value = found->get<uint64_t>();
  // 5000000000 does not fit in 32 bits and becomes 4294967295; a plain cast would wrap it to
  // 705032704, which might be a real line.
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

Position PositionMember(const Json& object, const char* name) {
  const Json& position = Object(object, name);
  return {PositionNumber(position, "line"), PositionNumber(position, "character")};
}

Json PositionJson(Position position) {
  return {{"line", position.line}, {"character", position.character}};
}

// The ranges of one answer over one text, all added first and then converted together, in one
// pass over the lines they are on.
class Ranges {
 public:
  // Keeps references to lines and text without owning them: both must outlive this object and stay
  // unchanged until the positions have been converted.
  Ranges(const LineIndex& lines, std::string_view text, Encoding encoding)
      : lines_(lines), text_(text), encoding_(encoding) {}

  // Adds range; its number.
  std::size_t Add(ByteRange range) {
    // The smaller offset goes first, so a reversed range still gives a start that is not after its
    // end.
    offsets_.push_back(std::min(range.begin, range.end));
    offsets_.push_back(std::max(range.begin, range.end));
    // Range n takes the entries 2n and 2n+1: after the third Add there are six offsets, and 6 / 2
    // - 1 gives number 2.
    return offsets_.size() / 2 - 1;
  }
  // The range of that number, once all are added.
  Json operator[](std::size_t number) {
    // The first reading converts everything added so far, and later readings find the sizes equal.
    // An Add between two readings is still answered correctly, but at the price of converting the
    // whole set again.
    if (positions_.size() != offsets_.size()) {
      positions_ = lines_.PositionsOf(text_, offsets_, encoding_);
    }
    return {{"start", PositionJson(positions_[2 * number])},
            {"end", PositionJson(positions_[2 * number + 1])}};
  }

 private:
  const LineIndex& lines_;
  std::string_view text_;
  Encoding encoding_;
  std::vector<std::size_t> offsets_;
  std::vector<Position> positions_;
};

// For a single range. A caller with several should fill one Ranges instead, since each call here
// makes a conversion of its own.
Json RangeJson(const LineIndex& lines, std::string_view text, ByteRange range, Encoding encoding) {
  Ranges ranges(lines, text, encoding);
  return ranges[ranges.Add(range)];
}

// The numbers are the protocol's: 1 error, 2 warning, 3 information, which is what a note is shown
// as. Its 4, a hint, is not used.
int SeverityNumber(Finding::Severity severity) {
  switch (severity) {
    case Finding::Severity::kError:
      return 1;
    case Finding::Severity::kWarning:
      return 2;
    case Finding::Severity::kNote:
      return 3;
  }
  // Reached only by a value outside the enumerators, which counts as an error.
  return 1;
}

// The range comes already converted, because callers convert many together, and because it must be
// measured on the text the diagnostic was made of.
Json DiagnosticJson(const Diagnostic& diagnostic, Json range) {
  Json json = {{"range", std::move(range)},
               {"severity", SeverityNumber(diagnostic.severity)},
               {"source", "cncfs"},
               {"message", diagnostic.message}};
  // The code is left out rather than sent as an empty string.
  if (!diagnostic.code.empty()) json["code"] = diagnostic.code;
  return json;
}

// The path of a file: URI, percent escapes decoded; empty for another scheme.
std::string PathOfUri(const std::string& uri) {
  const std::string scheme = "file://";
  // The comparison is case-sensitive. An empty result also stands for a URI that is shorter than
  // the scheme.
  if (uri.compare(0, scheme.size(), scheme) != 0) return "";
  std::string path;
  for (std::size_t i = scheme.size(); i < uri.size(); ++i) {
    const auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
      path += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  // file:///C:/dir on Windows names C:/dir.
  if (path.size() >= 3 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
  return path;
}

// The messages the reader hands the dispatcher.
struct Incoming {
  // kMessage means only that the body was JSON; whether it is a proper request is checked by
  // HandleMessage. kEnd is the last one the reader produces.
  enum class Kind { kMessage, kParseError, kTooLarge, kEnd };
  Kind kind = Kind::kEnd;
  // Filled for kMessage; not to be relied on for the other kinds.
  Json message;
  Json id;  // a request's id, when it is a number or a string
  // Written by the reader thread under the queue's mutex while this waits in the queue; the
  // dispatcher reads it after taking the message out, when the reader can no longer reach it.
  bool cancelled = false;
  std::size_t bytes = 0;  // the size of its body
};

// Reads the next message from reader and parses it. The body's bytes go before the message is
// handed on.
Incoming ReadIncoming(MessageReader& reader, const LogSink& log) {
  // Every outcome, failures included, is returned as an Incoming, so that the dispatcher sends the
  // error answers in order with the others and the reader writes nothing to the output.
  Incoming incoming;
  std::string body;
  switch (reader.Next(&body)) {
    case MessageReader::Status::kEnd:
      incoming.kind = Incoming::Kind::kEnd;
      return incoming;
    case MessageReader::Status::kTooLarge:
      incoming.kind = Incoming::Kind::kTooLarge;
      return incoming;
    case MessageReader::Status::kMessage:
      break;
  }
  // Taken before the body is moved into the parser and its size is lost.
  incoming.bytes = body.size();
  std::string error;
  if (!ParseMessage(std::move(body), &incoming.message, &error)) {
    log("a message that is no JSON: " + error);
    incoming.kind = Incoming::Kind::kParseError;
    return incoming;
  }
  incoming.kind = Incoming::Kind::kMessage;
  if (incoming.message.is_object()) {
    const auto id = incoming.message.find("id");
    // Copied out so that a cancellation can be matched against waiting messages without searching
    // each one. An id of another type stays null and cannot be cancelled.
    if (id != incoming.message.end() && (id->is_number() || id->is_string())) incoming.id = *id;
  }
  return incoming;
}

// The queue between the reader thread and the dispatcher, shared with the reader, which may
// outlive the server when it waits for input that never comes.
struct Queue {
  // Guards the messages, their cancelled flags and ended.
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Incoming> messages;
  // Set together with queuing kEnd, after which the reader returns without reading again, so
  // joining its thread cannot block on input.
  bool ended = false;
};

// Only the notification form counts. With an id it is a request, which must be queued so that it
// gets an answer.
bool IsCancel(const Incoming& incoming) {
  if (incoming.kind != Incoming::Kind::kMessage || !incoming.message.is_object()) return false;
  const auto method = incoming.message.find("method");
  return method != incoming.message.end() && method->is_string() && *method == "$/cancelRequest" &&
         incoming.message.find("id") == incoming.message.end();
}

// The reader thread's whole work. Cancellations are handled here because in the queue they would
// come up only after the requests they name had been answered. The shared pointers keep the source
// and the queue alive if the thread is detached.
void ReadInto(const std::shared_ptr<ByteSource>& input, const std::shared_ptr<Queue>& queue,
              std::size_t limit, const LogSink& log) {
  MessageReader reader(*input, limit, log);
  for (;;) {
    Incoming incoming = ReadIncoming(reader, log);
    const bool end = incoming.kind == Incoming::Kind::kEnd;
    // Taken only once a message has been read and parsed, so the dispatcher is not held up while
    // this thread waits for input.
    std::unique_lock<std::mutex> lock(queue->mutex);
    if (IsCancel(incoming)) {
      // Marks the request it names if that still waits; a request being answered goes on.
      const Json* params = nullptr;
      const auto found = incoming.message.find("params");
      if (found != incoming.message.end() && found->is_object()) params = &*found;
      // The default iterator only gives the expression a value when there are no params; the
      // condition below tests params first and then does not look at it.
      const auto id = params != nullptr ? params->find("id") : Json::const_iterator();
      if (params != nullptr && id != params->end() && (id->is_number() || id->is_string())) {
        for (Incoming& waiting : queue->messages) {
          // The search does not stop at the first match: if several waiting requests carry the
          // same id, each is marked. The string "7" does not match the number 7.
          if (!waiting.id.is_null() && waiting.id == *id) waiting.cancelled = true;
        }
      }
      // The cancellation itself is not queued; leaving the loop's body releases the lock.
      continue;
    }
    queue->messages.push_back(std::move(incoming));
    // Under the same lock as the push, so a dispatcher that has taken kEnd out also sees ended
    // set.
    if (end) queue->ended = true;
    // Released before the notification, so that the woken dispatcher does not run straight into a
    // held mutex.
    lock.unlock();
    queue->ready.notify_one();
    if (end) return;
  }
}

// The state of one session. The dispatching thread alone uses the documents, the settings, the
// root and the state, so they need no lock; the scheduler's worker enters only through
// PublishDiagnostics, which reads encoding_ and sends.
class Server {
 public:
  Server(MessageSink output, LogSink log, const ServerOptions& options)
      : output_(std::move(output)),
        log_(std::move(log)),
        scheduler_(options.pause, options.synchronous,
                   [this](const std::string& uri, int64_t version, const FinishedAnalysis& f) {
                     PublishDiagnostics(uri, version, f);
                   }) {}

  // Handles one incoming message; true when the server is to end, with *status set.
  bool Handle(Incoming& incoming, int* status);

 private:
  // Moves forward only: initialize leads from kWaiting to kRunning, shutdown from there to
  // kShutDown. A shutdown while waiting is refused like other early requests.
  enum class State { kWaiting, kRunning, kShutDown };

  void Send(const Json& message);
  void Respond(const Json& id, Json result);
  void RespondError(const Json& id, int code, const std::string& message);
  void Notify(const char* method, Json params);
  void Log(const std::string& line) { log_(line); }

  bool HandleMessage(Json& message, bool cancelled, int* status);
  void HandleRequest(const std::string& method, const Json& id, Json& params);
  void HandleNotification(const std::string& method, Json& params);

  Json Initialize(const Json& params);
  void DidOpen(Json& params);
  void DidChange(Json& params);
  void DidSave(const Json& params);
  void DidClose(const Json& params);
  void DidChangeConfiguration(const Json& params);
  Json Completion(const Json& params);
  Json HoverAnswer(const Json& params);
  Json Locations(const Json& params, bool references);
  Json DocumentSymbols(const Json& params);
  Json CodeActionAnswer(const Json& params);

  // The open document params' textDocument names; null with a log line when it is not open.
  TextDocument* Document(const Json& params, const std::string& method);
  // The drive-map setting resolved and checked; the built-in table when it is not usable.
  void UseDriveMap(const Json* setting);
  void PublishDiagnostics(const std::string& uri, int64_t version, const FinishedAnalysis& f);

  MessageSink output_;
  LogSink log_;
  // Held over both pieces of a message, since the dispatcher and the scheduler's worker both send;
  // otherwise one's header could be followed by the other's body.
  std::mutex sending_;
  // Atomic because the worker reads it while publishing. Initialize sets it before a document can
  // be opened.
  std::atomic<Encoding> encoding_{Encoding::kUtf16};
  State state_ = State::kWaiting;
  std::string root_;  // the workspace's directory, for relative settings
  // The dispatcher's own copy, passed directly to completion and hover; the scheduler gets its
  // copy through SetSettings.
  AnalysisSettings settings_;
  // Keyed by the URI exactly as the client writes it. A map keeps its elements in place, so the
  // pointer Document returns stays good until that document is erased.
  std::map<std::string, TextDocument> documents_;
  // Last: its worker publishes through the members above until it is stopped.
  DiagnosticsScheduler scheduler_;
};

// The message is turned into text before the lock is taken, so a large answer does not delay the
// other thread for longer than the writing. Content-Length counts bytes, as the body's size does.
void Server::Send(const Json& message) {
  const std::string body = Dump(message);
  const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  // In two pieces: a large answer (the outline of a large description) is not copied again.
  std::lock_guard<std::mutex> lock(sending_);
  // Exactly two calls, header then body: the sink of RunLanguageServerCommand tells them apart by
  // their alternation and flushes after the second.
  output_(header);
  output_(body);
}

void Server::Respond(const Json& id, Json result) {
  Json message = {{"jsonrpc", "2.0"}, {"id", id}};
  // A null result is still written as a member, as an answer must have either result or error;
  // shutdown and a hover that finds nothing rely on this.
  message["result"] = std::move(result);
  Send(message);
}

// The id is null where the message was too broken to tell which request it was.
void Server::RespondError(const Json& id, int code, const std::string& text) {
  Send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}});
}

void Server::Notify(const char* method, Json params) {
  Json message = {{"jsonrpc", "2.0"}, {"method", method}};
  message["params"] = std::move(params);
  Send(message);
}

// A message that cannot be read is answered and the session goes on; only the end of the input, or
// an exit notification in HandleMessage, ends it.
bool Server::Handle(Incoming& incoming, int* status) {
  switch (incoming.kind) {
    case Incoming::Kind::kEnd:
      Log("the input ended without an exit notification");
      *status = 1;
      return true;
    case Incoming::Kind::kParseError:
      // The id is null because nothing of the message could be parsed.
      RespondError(nullptr, kParseError, "the message is no JSON, or no UTF-8");
      return false;
    case Incoming::Kind::kTooLarge:
      RespondError(nullptr, kInvalidRequest, "the message is larger than the server takes");
      return false;
    case Incoming::Kind::kMessage:
      break;
  }
  return HandleMessage(incoming.message, incoming.cancelled, status);
}

// Tells requests from notifications by whether an id is there, and turns every failure of a
// handler into an error answer or a log line, so that one bad message does not end the server.
// Returns true for exit alone.
bool Server::HandleMessage(Json& message, bool cancelled, int* status) {
  // A JSON array, and with it a batch of messages, is refused here as a whole.
  if (!message.is_object()) {
    RespondError(nullptr, kInvalidRequest, "a message must be a JSON object");
    return false;
  }
  const auto methodMember = message.find("method");
  const auto idMember = message.find("id");
  const bool hasId = idMember != message.end();
  if (methodMember == message.end()) {
    // A response: the server sends no requests, so there is nothing it answers.
    if (hasId && (message.contains("result") || message.contains("error"))) return false;
    RespondError(nullptr, kInvalidRequest, "a message without a method");
    return false;
  }
  // An explicit null id is let through and makes the message a request, answered with a null id.
  if (!methodMember->is_string() ||
      (hasId && !idMember->is_number_integer() && !idMember->is_string() && !idMember->is_null())) {
    // The id is sent back where it can identify something: 1.5 is refused but returned, while an
    // object or a boolean is answered with null.
    RespondError(hasId && (idMember->is_number() || idMember->is_string()) ? *idMember : Json(),
                 kInvalidRequest, "the method must be a string and the id a number or a string");
    return false;
  }
  const std::string method = methodMember->get<std::string>();
  // No params, or null ones, are empty ones.
  Json none = Json::object();
  const auto paramsMember = message.find("params");
  Json& params = paramsMember != message.end() && !paramsMember->is_null() ? *paramsMember : none;
  if (!hasId) {
    // Handled ahead of HandleNotification, which drops what comes before initialize or after
    // shutdown, while exit must work in each state.
    if (method == "exit") {
      *status = state_ == State::kShutDown ? 0 : 1;
      return true;
    }
    // A notification has no answer, so what goes wrong is only logged. ParamsError and the JSON
    // exceptions derive from std::exception and must be caught before it.
    try {
      HandleNotification(method, params);
    } catch (const ParamsError& e) {
      Log(method + ": invalid params: " + e.what());
    } catch (const Json::exception& e) {
      Log(method + ": invalid params: " + e.what());
    } catch (const std::bad_alloc&) {
      Log(method + ": out of memory");
    } catch (const std::exception& e) {
      Log(method + ": " + e.what());
    } catch (...) {
      Log(method + ": unexpected failure");
    }
    return false;
  }
  const Json id = *idMember;
  // Comes before the handler, so a cancelled request costs nothing but its error answer. In
  // synchronous mode there is no queue and the flag stays false.
  if (cancelled) {
    RespondError(id, kRequestCancelled, "the request was cancelled");
    return false;
  }
  if (state_ == State::kWaiting && method != "initialize") {
    RespondError(id, kServerNotInitialized, "the server is not initialized yet");
    return false;
  }
  if (state_ == State::kShutDown) {
    RespondError(id, kInvalidRequest, "the server is shut down");
    return false;
  }
  // Refuses numbers, strings and the like. Arrays pass, since the protocol allows them in general;
  // shutdown ignores them and HandleRequest refuses them for the other methods.
  if (!params.is_object() && !params.is_array()) {
    RespondError(id, kInvalidParams, "params must be an object");
    return false;
  }
  // The JSON library's exceptions count as invalid params, because the values read here come from
  // the client.
  try {
    HandleRequest(method, id, params);
  } catch (const ParamsError& e) {
    RespondError(id, kInvalidParams, std::string("invalid params: ") + e.what());
  } catch (const Json::exception& e) {
    RespondError(id, kInvalidParams, std::string("invalid params: ") + e.what());
  } catch (const std::bad_alloc&) {
    RespondError(id, kInternalError, "out of memory");
  } catch (const std::exception& e) {
    RespondError(id, kInternalError, e.what());
  } catch (...) {
    RespondError(id, kInternalError, "unexpected failure");
  }
  return false;
}

// Sends the answer itself instead of returning it, because initialize has work left after its
// answer. What the handlers throw is answered by HandleMessage.
void Server::HandleRequest(const std::string& method, const Json& id, Json& params) {
  if (method == "initialize") {
    if (state_ != State::kWaiting) {
      RespondError(id, kInvalidRequest, "the server is initialized already");
      return;
    }
    if (!params.is_object()) throw ParamsError("params must be an object");
    // The state changes only after this succeeds, so an initialize that throws can be tried again.
    Json result = Initialize(params);
    state_ = State::kRunning;
    Respond(id, std::move(result));
    // Read after the answer has gone out, so that a message about an unusable drive map follows
    // it. No document can be open yet, so nothing has to be analysed again.
    const auto options = params.find("initializationOptions");
    if (options != params.end() && options->is_object()) {
      const auto driveMap = options->find("driveMap");
      if (driveMap != options->end()) UseDriveMap(&*driveMap);
    }
    return;
  }
  if (method == "shutdown") {
    // From here on requests are refused and notifications dropped, except exit, which now ends
    // with status 0.
    state_ = State::kShutDown;
    Respond(id, nullptr);
    return;
  }
  // Checked once for the methods below, which look up their members by name.
  if (!params.is_object()) throw ParamsError("params must be an object");
  if (method == "textDocument/completion") {
    Respond(id, Completion(params));
  } else if (method == "textDocument/hover") {
    Respond(id, HoverAnswer(params));
  } else if (method == "textDocument/definition") {
    Respond(id, Locations(params, false));
  } else if (method == "textDocument/references") {
    Respond(id, Locations(params, true));
  } else if (method == "textDocument/documentSymbol") {
    Respond(id, DocumentSymbols(params));
  } else if (method == "textDocument/codeAction") {
    Respond(id, CodeActionAnswer(params));
  } else {
    RespondError(id, kMethodNotFound, "unknown method " + method);
  }
}

void Server::HandleNotification(const std::string& method, Json& params) {
  if (state_ != State::kRunning) return;  // before initialize and after shutdown: dropped
  if (method == "initialized") return;
  // Such notifications may be ignored by protocol, so they leave no log line. In synchronous mode
  // a "$/cancelRequest" ends here too, as no reader thread takes it out first.
  if (method.compare(0, 2, "$/") == 0) return;
  if (!params.is_object()) throw ParamsError("params must be an object");
  if (method == "textDocument/didOpen") {
    DidOpen(params);
  } else if (method == "textDocument/didChange") {
    DidChange(params);
  } else if (method == "textDocument/didSave") {
    DidSave(params);
  } else if (method == "textDocument/didClose") {
    DidClose(params);
  } else if (method == "workspace/didChangeConfiguration") {
    DidChangeConfiguration(params);
  } else {
    Log("ignored the notification " + method);
  }
}

Json Server::Initialize(const Json& params) {
  // UTF-8 positions when the client offers them: no counting of UTF-16 units.
  encoding_ = Encoding::kUtf16;
  // Each level is optional for the client and is checked before it is entered; a missing or
  // mistyped one leaves the protocol's default, UTF-16.
  const auto capabilities = params.find("capabilities");
  if (capabilities != params.end() && capabilities->is_object()) {
    const auto general = capabilities->find("general");
    if (general != capabilities->end() && general->is_object()) {
      const auto encodings = general->find("positionEncodings");
      if (encodings != general->end() && encodings->is_array()) {
        // The list is in the client's order of preference, but "utf-8" is taken wherever it
        // stands.
        for (const Json& encoding : *encodings) {
          if (encoding.is_string() && encoding == "utf-8") encoding_ = Encoding::kUtf8;
        }
      }
    }
  }
  // The workspace's directory: rootUri, else the first workspace folder, else rootPath.
  const auto rootUri = params.find("rootUri");
  const auto folders = params.find("workspaceFolders");
  const auto rootPath = params.find("rootPath");
  // A null rootUri falls through to the next source. A string of another scheme than file does
  // not: it leaves the root empty, and the workspace folders are not consulted.
  if (rootUri != params.end() && rootUri->is_string()) {
    root_ = PathOfUri(rootUri->get<std::string>());
  } else if (folders != params.end() && folders->is_array() && !folders->empty() &&
             (*folders)[0].is_object() && (*folders)[0].contains("uri") &&
             (*folders)[0]["uri"].is_string()) {
    root_ = PathOfUri((*folders)[0]["uri"].get<std::string>());
  } else if (rootPath != params.end() && rootPath->is_string()) {
    root_ = rootPath->get<std::string>();
  }
  const Json triggers = {"<", " ", "\"", "|", "$", ":", "\\"};
  // The capabilities must agree with the handlers: change 2 announces incremental changes, which
  // DidChange applies by range, and includeText is false because DidSave analyses the text already
  // held.
  return {{"capabilities",
           {{"positionEncoding", encoding_ == Encoding::kUtf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync",
             {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
            {"completionProvider", {{"triggerCharacters", triggers}, {"resolveProvider", false}}},
            {"hoverProvider", true},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"documentSymbolProvider", true},
            {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}}}},
          {"serverInfo", {{"name", "cncfs"}, {"version", CNCFS_VERSION}}}};
}

void Server::UseDriveMap(const Json* setting) {
  // Cleared first, so that each way out below without a usable file leaves the empty path, which
  // selects the built-in table.
  settings_.driveMapPath.clear();
  if (setting != nullptr && setting->is_string() && !setting->get<std::string>().empty()) {
    std::filesystem::path path = std::filesystem::u8path(setting->get<std::string>());
    // With the root "/work", the setting "maps/a.json" becomes "/work/maps/a.json". With no root
    // known it stays relative to the process's working directory.
    if (path.is_relative() && !root_.empty()) path = std::filesystem::u8path(root_) / path;
    const std::string resolved = path.u8string();
    // An empty string means that the file can be used; otherwise the text is both logged and shown
    // to the user.
    const std::string problem = DriveMapFileProblem({resolved, resolved}, nullptr);
    if (problem.empty()) {
      settings_.driveMapPath = resolved;
    } else {
      Log(problem);
      // Type 1 is the protocol's error message.
      Notify(
          "window/showMessage",
          {{"type", 1}, {"message", "cncfs: " + problem + "; the built-in drive table is used"}});
    }
  } else if (setting != nullptr && !setting->is_null() && !setting->is_string()) {
    // Only a wrong type is reported. A missing setting, null and an empty string are ordinary ways
    // to ask for the built-in table.
    Notify("window/showMessage",
           {{"type", 1},
            {"message",
             "cncfs: the setting driveMap must be a path; the built-in drive table is "
             "used"}});
  }
  // Done on every path, so the scheduler also learns of a return to the built-in table. Documents
  // already open are rescheduled by DidChangeConfiguration, not here.
  scheduler_.SetSettings(settings_);
}

TextDocument* Server::Document(const Json& params, const std::string& method) {
  // Malformed params throw, whereas a well-formed URI that is not open gives null, which requests
  // answer with an empty result instead of an error.
  const std::string& uri = StringMember(Object(params, "textDocument"), "uri");
  const auto found = documents_.find(uri);
  if (found == documents_.end()) {
    Log(method + " on a document that is not open: " + uri);
    return nullptr;
  }
  return &found->second;
}

void Server::DidOpen(Json& params) {
  Json& item = MutableObject(params, "textDocument");
  const std::string uri = StringMember(item, "uri");
  const int64_t version = IntegerMember(item, "version");
  const auto textMember = item.find("text");
  if (textMember == item.end() || !textMember->is_string()) {
    throw ParamsError("'text' must be a string");
  }
  // The text is moved out of the message, not copied: a large description is held once.
  std::string text = std::move(textMember->get_ref<std::string&>());
  // emplace keeps an existing entry, so without this a document opened a second time would go on
  // with its old text and version.
  documents_.erase(uri);
  // Built piecewise so that the document is constructed inside the map and its text is moved
  // there.
  const auto placed = documents_.emplace(std::piecewise_construct, std::forward_as_tuple(uri),
                                         std::forward_as_tuple(uri, version, std::move(text)));
  scheduler_.Schedule(uri, version, placed.first->second.Text(), true);
}

void Server::DidChange(Json& params) {
  TextDocument* document = Document(params, "textDocument/didChange");
  if (document == nullptr) return;
  const int64_t version = IntegerMember(Object(params, "textDocument"), "version");
  const auto changes = params.find("contentChanges");
  if (changes == params.end() || !changes->is_array()) {
    throw ParamsError("'contentChanges' must be an array");
  }
  // Read once, so that the whole notification is converted in one encoding.
  const Encoding encoding = encoding_;
  // The changes apply in sequence, and the positions of each refer to the text the ones before it
  // left, so they can be neither reordered nor converted in advance.
  for (Json& change : *changes) {
    if (!change.is_object()) throw ParamsError("a content change must be an object");
    const auto textMember = change.find("text");
    if (textMember == change.end() || !textMember->is_string()) {
      throw ParamsError("'text' must be a string");
    }
    const auto range = change.find("range");
    if (range == change.end() || range->is_null()) {
      // Without a range, the text replaces the whole document, whatever earlier changes in the
      // list did.
      document->Reset(std::move(textMember->get_ref<std::string&>()));
      continue;
    }
    if (!range->is_object()) throw ParamsError("'range' must be an object");
    const Position from = PositionMember(*range, "start");
    const Position to = PositionMember(*range, "end");
    const std::string& inserted = textMember->get_ref<const std::string&>();
    // Goes through the scheduler because a waiting analysis holds the same text: only there is it
    // known whether the text may be changed in place or must be copied first.
    scheduler_.Edit(document->Uri(), document->Text(),
                    [&](bool unshared) { document->Edit(from, to, inserted, encoding, unshared); });
  }
  // The version belongs to the text after the last change, so it is set once, and one analysis is
  // scheduled for the whole list.
  document->SetVersion(version);
  scheduler_.Schedule(document->Uri(), version, document->Text(), false);
}

void Server::DidSave(const Json& params) {
  TextDocument* document = Document(params, "textDocument/didSave");
  if (document == nullptr) return;
  // Text and version are those already held; saving only skips the pause.
  scheduler_.Schedule(document->Uri(), document->Version(), document->Text(), true);
}

// Does not use Document, so closing a document that is not open still clears what the client may
// show for it.
void Server::DidClose(const Json& params) {
  const std::string& uri = StringMember(Object(params, "textDocument"), "uri");
  documents_.erase(uri);
  // The empty list is sent from inside Close, so that diagnostics of an analysis just finishing
  // cannot arrive after it and stay on screen.
  scheduler_.Close(uri, [&] {
    Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}});
  });
}

void Server::DidChangeConfiguration(const Json& params) {
  const auto settings = params.find("settings");
  if (settings == params.end() || !settings->is_object()) return;  // nothing said: kept
  // Stays null when the settings name no drive map, which puts the built-in table back. A value
  // under "cncfs" wins over one at the top level.
  const Json* driveMap = nullptr;
  const auto ours = settings->find("cncfs");
  if (ours != settings->end() && ours->is_object() && ours->contains("driveMap")) {
    driveMap = &(*ours)["driveMap"];
  } else if (settings->contains("driveMap")) {
    driveMap = &(*settings)["driveMap"];
  }
  UseDriveMap(driveMap);
  // Comes after UseDriveMap, so that the new analyses run with the new settings. The versions stay
  // the same, as no text has changed.
  for (const auto& entry : documents_) {
    scheduler_.Schedule(entry.first, entry.second.Version(), entry.second.Text(), true);
  }
}

// Runs on the thread that made the analysis: the scheduler's worker, or the dispatcher in
// synchronous mode. It therefore uses only what it is given, encoding_ and Notify.
void Server::PublishDiagnostics(const std::string& uri, int64_t version,
                                const FinishedAnalysis& finished) {
  // Sent even when it stays empty, as for a text that is no description, so that findings
  // published earlier disappear.
  Json diagnostics = Json::array();
  const DescriptionAnalysis& analysis = *finished.analysis;
  if (IsDescription(analysis)) {
    // Converted with the analysis's own text and lines, because the open document may have been
    // changed since.
    Ranges ranges(*finished.lines, AnalysedText(analysis), encoding_);
    for (const Diagnostic& diagnostic : Diagnostics(analysis)) ranges.Add(diagnostic.range);
    std::size_t number = 0;
    // The same order as in the loop above, so the running number finds each diagnostic's own
    // range.
    for (const Diagnostic& diagnostic : Diagnostics(analysis)) {
      diagnostics.push_back(DiagnosticJson(diagnostic, ranges[number++]));
    }
  }
  Notify("textDocument/publishDiagnostics",
         {{"uri", uri}, {"version", version}, {"diagnostics", std::move(diagnostics)}});
}

Json Server::Completion(const Json& params) {
  // Checked before the document is looked up: a malformed position is an error, whether or not the
  // document is open.
  const Position position = PositionMember(params, "position");
  TextDocument* document = Document(params, "textDocument/completion");
  if (document == nullptr) return Json::array();
  const Encoding encoding = encoding_;
  const std::string& text = *document->Text();
  const std::size_t offset = document->Index().Offset(text, position, encoding);
  // May belong to an older version, or hold no analysis before the first one finishes, hence the
  // pointer that can be null. Holding it by value keeps it alive if the worker puts a newer one in
  // its place.
  const FinishedAnalysis latest = scheduler_.Latest(document->Uri());
  const std::vector<CompletionItem> completions =
      Complete(text, offset, latest.analysis.get(), settings_);
  Ranges ranges(document->Index(), text, encoding);
  for (const CompletionItem& item : completions) ranges.Add(item.replace);
  Json items = Json::array();
  std::size_t number = 0;
  for (const CompletionItem& item : completions) {
    Json json = {{"label", item.label}};
    if (item.kind > 0) json["kind"] = item.kind;
    if (!item.detail.empty()) json["detail"] = item.detail;
    if (!item.documentation.empty()) {
      json["documentation"] = {{"kind", "markdown"}, {"value", item.documentation}};
    }
    // An item without a text of its own inserts its label. Each item takes exactly one range
    // number, in the order they were added.
    json["textEdit"] = {{"range", ranges[number++]},
                        {"newText", item.newText.empty() ? item.label : item.newText}};
    items.push_back(std::move(json));
  }
  return {{"isIncomplete", false}, {"items", std::move(items)}};
}

Json Server::HoverAnswer(const Json& params) {
  const Position position = PositionMember(params, "position");
  TextDocument* document = Document(params, "textDocument/hover");
  if (document == nullptr) return nullptr;
  const Encoding encoding = encoding_;
  const std::string& text = *document->Text();
  const std::size_t offset = document->Index().Offset(text, position, encoding);
  const FinishedAnalysis latest = scheduler_.Latest(document->Uri());
  // Text and offset are current while the analysis may lag behind, so both are handed over. The
  // same holds for definitions, references and code actions.
  const HoverText hover = Hover(text, offset, latest.analysis.get(), settings_);
  // A null result is the protocol's way to say that there is nothing to show.
  if (!hover.found) return nullptr;
  return {{"contents", {{"kind", "markdown"}, {"value", hover.markdown}}},
          {"range", RangeJson(document->Index(), text, hover.range, encoding)}};
}

Json Server::Locations(const Json& params, bool references) {
  const std::string method = references ? "textDocument/references" : "textDocument/definition";
  const Position position = PositionMember(params, "position");
  TextDocument* document = Document(params, method);
  if (document == nullptr) return Json::array();
  const Encoding encoding = encoding_;
  const std::string& text = *document->Text();
  const std::size_t offset = document->Index().Offset(text, position, encoding);
  // Declarations are included unless the client says otherwise; a missing or mistyped context is
  // not an error.
  bool includeDeclaration = true;
  if (references) {
    const auto context = params.find("context");
    if (context != params.end() && context->is_object()) {
      const auto include = context->find("includeDeclaration");
      if (include != context->end() && include->is_boolean()) includeDeclaration = *include;
    }
  }
  const FinishedAnalysis latest = scheduler_.Latest(document->Uri());
  const std::vector<ByteRange> ranges =
      references ? References(text, offset, includeDeclaration, latest.analysis.get())
                 : Definition(text, offset, latest.analysis.get());
  Ranges converted(document->Index(), text, encoding);
  for (const ByteRange& range : ranges) converted.Add(range);
  Json locations = Json::array();
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    // Every location lies in the asking document, since only its text is searched.
    locations.push_back({{"uri", document->Uri()}, {"range", converted[i]}});
  }
  return locations;
}

Json Server::DocumentSymbols(const Json& params) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Deeper symbols are listed under their ancestor at this depth: clients draw no deeper outline,
  // and the answer's JSON stays shallow.
  constexpr std::size_t kDeepest = 64;
  TextDocument* document = Document(params, "textDocument/documentSymbol");
  if (document == nullptr) return Json::array();
  const Encoding encoding = encoding_;
  const std::string& text = *document->Text();
  // Made from the current text alone, so the outline does not depend on whether an analysis has
  // finished.
  const std::vector<Symbol> symbols = Symbols(text);
  const std::size_t n = symbols.size();
  // The parent each is listed under, and its depth from 1; a parent that is not before it in
  // pre-order makes it a top-level symbol.
  std::vector<std::size_t> parent(n, kNone);
  std::vector<std::size_t> depth(n, 1);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t p = symbols[i].parent;
    // Also covers symbols without a parent when their index is a very large number. What passes is
    // before i, so its depth and parent are already settled.
    if (p >= i) continue;
    // With a parent at depth 64 the symbol is listed at 65. A child of that one finds its parent
    // at 65, climbs one step to the ancestor at 64, and is listed at 65 too, so nothing gets
    // deeper.
    if (depth[p] >= kDeepest) {
      while (depth[p] > kDeepest) p = parent[p];
    }
    parent[i] = p;
    depth[i] = depth[p] + 1;
  }
  Ranges ranges(document->Index(), text, encoding);
  for (const Symbol& symbol : symbols) {
    // Two ranges for each symbol, so symbol i finds its range at 2i and its selection at 2i + 1:
    // symbol 3 has 6 and 7.
    ranges.Add(symbol.range);
    ranges.Add(symbol.selection);
  }
  // Built from the last to the first, so that each symbol's children are complete when it is.
  std::vector<Json> built(n);
  std::vector<std::vector<std::size_t>> children(n);
  std::vector<std::size_t> top;
  // Tests before it decrements, so it visits n - 1 down to 0 and does nothing for an empty list,
  // without the unsigned index passing below zero.
  for (std::size_t i = n; i-- > 0;) {
    const Symbol& symbol = symbols[i];
    // Clients may reject an empty name, so "?" stands in for it. A kind that is not set becomes 2,
    // the protocol's module.
    Json json = {{"name", symbol.name.empty() ? std::string("?") : symbol.name},
                 {"kind", symbol.kind > 0 ? symbol.kind : 2},
                 {"range", ranges[2 * i]},
                 {"selectionRange", ranges[2 * i + 1]}};
    if (!symbol.detail.empty()) json["detail"] = symbol.detail;
    if (!children[i].empty()) {
      Json list = Json::array();
      // The children were noted from last to first, so reading backwards restores the order of the
      // text.
      for (auto c = children[i].rbegin(); c != children[i].rend(); ++c) {
        // Moved, not copied: copying whole subtrees again at each level would make a deep outline
        // expensive.
        list.push_back(std::move(built[*c]));
      }
      json["children"] = std::move(list);
      // clear keeps the storage, so shrink_to_fit follows: the lists of a large description are
      // released while the outline is still growing.
      children[i].clear();
      children[i].shrink_to_fit();
    }
    built[i] = std::move(json);
    (parent[i] == kNone ? top : children[parent[i]]).push_back(i);
  }
  Json result = Json::array();
  // The top-level symbols were gathered from last to first as well, and are turned round in the
  // same way.
  for (auto i = top.rbegin(); i != top.rend(); ++i) result.push_back(std::move(built[*i]));
  return result;
}

Json Server::CodeActionAnswer(const Json& params) {
  const Json& range = Object(params, "range");
  const Position start = PositionMember(range, "start");
  const Position end = PositionMember(range, "end");
  TextDocument* document = Document(params, "textDocument/codeAction");
  if (document == nullptr) return Json::array();
  const Encoding encoding = encoding_;
  const std::string& text = *document->Text();
  ByteRange bytes{document->Index().Offset(text, start, encoding),
                  document->Index().Offset(text, end, encoding)};
  // A client may send the selection backwards; what follows needs begin not after end.
  if (bytes.end < bytes.begin) std::swap(bytes.begin, bytes.end);
  const FinishedAnalysis latest = scheduler_.Latest(document->Uri());
  const std::vector<CodeAction> found = CodeActions(text, bytes, latest.analysis.get());
  Ranges ranges(document->Index(), text, encoding);
  for (const CodeAction& action : found) {
    // One sequence of numbers runs through the edits of all the actions; the loops below must
    // visit them in the same order.
    for (const TextEdit& edit : action.edits) ranges.Add(edit.range);
  }
  Json actions = Json::array();
  std::size_t number = 0;
  for (const CodeAction& action : found) {
    Json edits = Json::array();
    for (const TextEdit& edit : action.edits) {
      edits.push_back({{"range", ranges[number++]}, {"newText", edit.newText}});
    }
    Json json = {{"title", action.title}, {"kind", "quickfix"}};
    // The action names its diagnostic by its index in the latest analysis. An index out of range
    // means that it belongs to none, and the member is left out.
    if (latest.analysis != nullptr && action.diagnostic < Diagnostics(*latest.analysis).size()) {
      const Diagnostic& diagnostic = Diagnostics(*latest.analysis)[action.diagnostic];
      // This range is measured on the analysed text, as in PublishDiagnostics, so that the client
      // can match it with the diagnostic it was sent; the edits are measured on the current text.
      json["diagnostics"] = Json::array(
          {DiagnosticJson(diagnostic, RangeJson(*latest.lines, AnalysedText(*latest.analysis),
                                                diagnostic.range, encoding))});
    }
    if (action.preferred) json["isPreferred"] = true;
    // The changes are an object keyed by URI, here with the one document asked about.
    json["edit"] = {{"changes", {{document->Uri(), std::move(edits)}}}};
    actions.push_back(std::move(json));
  }
  return actions;
}

}  // namespace

// Returns the exit status. The server, a local, outlives the handling of each message, and its
// scheduler is destroyed on return, whichever way the reader thread is left.
int RunLanguageServer(std::shared_ptr<ByteSource> input, MessageSink output, LogSink log,
                      const ServerOptions& options) {
  Server server(std::move(output), log, options);
  int status = 1;
  // One message is read and fully handled before the next is looked at, so the order of the output
  // follows from the input alone.
  if (options.synchronous) {
    MessageReader reader(*input, options.messageLimit, log);
    for (;;) {
      Incoming incoming = ReadIncoming(reader, log);
      const bool done = server.Handle(incoming, &status);
      if (incoming.bytes > kLargeMessage) {
        // The message is dropped first; while it still holds its memory there would be little to
        // give back.
        incoming = Incoming{};
        GiveBackMemory();
      }
      if (done) return status;
    }
  }
  auto queue = std::make_shared<Queue>();
  // Captures copies and shared pointers, and nothing of this function's locals by reference, since
  // a detached reader may go on after this function has returned.
  std::thread reader(
      [input, queue, limit = options.messageLimit, log] { ReadInto(input, queue, limit, log); });
  for (;;) {
    std::unique_lock<std::mutex> lock(queue->mutex);
    // The condition is tested before waiting and after each wake-up, so a message queued earlier
    // is not missed and a spurious wake-up does no harm.
    queue->ready.wait(lock, [&] { return !queue->messages.empty(); });
    Incoming incoming = std::move(queue->messages.front());
    queue->messages.pop_front();
    // Released before the message is handled, so that the reader can go on queuing and marking
    // cancellations during a long answer.
    lock.unlock();
    const bool done = server.Handle(incoming, &status);
    // Kept aside because the next line resets the message, which frees a large one before the loop
    // waits again.
    const std::size_t bytes = incoming.bytes;
    incoming = Incoming{};
    if (bytes > kLargeMessage) GiveBackMemory();
    if (done) {
      // The reader may wait for input that never comes; it holds what it uses itself.
      lock.lock();
      // Joining is right only if the reader is sure to finish: it has seen the end, or its source
      // ends without outside help. After an exit on an input still open, join could wait forever.
      if (queue->ended || input->EndsByItself()) {
        lock.unlock();
        reader.join();
      } else {
        lock.unlock();
        reader.detach();
      }
      return status;
    }
  }
}

int RunLanguageServerCommand() {
#ifdef __GLIBC__
  // Large blocks (the texts of descriptions, a message's bytes) each in pages of their own, given
  // back to the system when freed, instead of a heap that keeps what the largest text once took.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  // Must come before the first message: in text mode Windows would write "\r\n" for each "\n",
  // which breaks the header's line ends and makes Content-Length wrong.
  SetBinaryStandardOutput();
  // Each message goes out whole before the next is begun: its header, then its body, flushed.
  bool header = true;
  // The flag lives inside the sink and flips with each call: the header is left in the buffer and
  // the body flushes both, so a client does not wait for half a message. Server::Send keeps the
  // calls in pairs.
  const MessageSink output = [header](std::string_view bytes) mutable {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    if (!header) std::fflush(stdout);
    header = !header;
  };
  // A line may quote what the editor sent (a method's name, a document's address, the bytes a
  // parse stopped at): its control bytes are written out, so that it stays one line and cannot
  // drive the terminal the log goes to.
  const LogSink log = [](const std::string& line) {
    // Made into one string for one write, because the reader thread and the dispatcher both log
    // and their lines should not mix.
    const std::string text = "cncfs lsp: " + Printable(line) + "\n";
    // Standard output carries the protocol, so a log line there would corrupt it for the client.
    std::fwrite(text.data(), 1, text.size(), stderr);
  };
  return RunLanguageServer(StandardInputSource(), output, log, ServerOptions{});
}

}  // namespace cncfs::tool::lsp
