// cncfs_lsp_bench: `cncfs lsp` measured as an editor uses it. A small client starts the server
// with pipes, as editors do, and measures on the real description of each size (generated at
// start-up):
//   - didOpen → diagnostics: from the first byte of the didOpen written to the publication of
//     its diagnostics (the text's transfer, the check and the pause the server takes, if any);
//   - didChange → diagnostics: a burst of keystrokes (each one incremental change, a few
//     milliseconds apart) into a path in the middle of the text, from the last change of the
//     burst to the publication for its version, the server's pause included;
//   - completion and hover: the round trip of a request in the middle of the text, once the
//     diagnostics are there;
//   - the server's memory (VmRSS and VmHWM of /proc/PID/status) once the diagnostics of its only
//     document are published: the example description, and the real description of each size,
//     each in a server of its own.
// It prints a table of the figures beside the targets (a figure over its target is marked, never
// failed; the memory's target is of VmRSS with the document open, the peak VmHWM stands beside),
// and fails only when the server does not answer, crashes or exits with a status other than 0 after
// shutdown and exit. The server's standard error goes to DIR/lsp-server.log.
//
//   cncfs_lsp_bench [--command=FILE] [--sizes=LIST] [--runs=N] [--requests=N] [--burst=N]
//                   [--keystroke-ms=MS] [--example=FILE] [--directory=DIR]
//     --command     the cncfs command (default: this build's)
//     --sizes       counts of the real descriptions, comma-separated, k and M allowed (10k,100k)
//     --runs        didOpen and didChange measurements per size (5)
//     --requests    completion and hover requests per size (50)
//     --burst       keystrokes per burst (5), --keystroke-ms apart (10)
//     --example     the example description (examples/controller.xml of the source tree)
//     --directory   where the descriptions and the log go (build/bench/lsp of the build tree)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DescriptionGenerator.h"
#include "TextTable.h"

namespace cncfs::bench {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// How long the client waits for any one answer before it calls the server hung.
constexpr auto kAnswerTimeout = std::chrono::seconds(120);

// Megabytes, of 10^6 bytes, as the targets count them.
double Mb(double bytes) {
  return bytes / 1e6;
}

double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A message from the server and when its last byte came.
struct Received {
  json message;
  Clock::time_point at;
};

// `cncfs lsp` in a child process, its standard input and output pipes to this one. A thread
// reads what it writes, frame by frame, as an editor does, so that the server never waits on a
// full pipe while this process writes to it.
class ServerProcess {
 public:
  ServerProcess(const std::string& command, const std::string& log) {
    int toServer[2];
    int fromServer[2];
    if (pipe2(toServer, O_CLOEXEC) != 0 || pipe2(fromServer, O_CLOEXEC) != 0) {
      failure_ = std::string("pipe: ") + std::strerror(errno);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(toServer[0], 0);
      dup2(fromServer[1], 1);
      if (err >= 0) dup2(err, 2);
      // A descriptor put onto itself keeps its close-on-exec mark: started without standard
      // input (as CI starts it), this process got 0 for the pipe's end, which dup2 leaves as it is.
      fcntl(0, F_SETFD, 0);
      fcntl(1, F_SETFD, 0);
      execl(command.c_str(), command.c_str(), "lsp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toServer[0]);
    close(fromServer[1]);
    in_ = toServer[1];
    out_ = fromServer[0];
    if (pid_ < 0) {
      failure_ = std::string("fork: ") + std::strerror(errno);
      return;
    }
    reader_ = std::thread([this] { ReadMessages(); });
  }

  ~ServerProcess() {
    if (in_ >= 0) close(in_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
    if (out_ >= 0) close(out_);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Why the server cannot be used any more; empty while it can.
  const std::string& Failure() const { return failure_; }

  // Writes one message with its header; the time its first byte went.
  Clock::time_point Send(const json& message) {
    const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
    const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const Clock::time_point start = Clock::now();
    for (std::size_t done = 0; done < frame.size() && failure_.empty();) {
      const ssize_t n = write(in_, frame.data() + done, frame.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure_ = std::string("writing to the server: ") + std::strerror(errno);
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    return start;
  }

  void Request(int id, const std::string& method, json params) {
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
  }
  void Notify(const std::string& method, json params) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }

  // The first message that matches, the others before it dropped; requests of the server are
  // answered with null on the way, as a client that offers nothing does. Null when none comes
  // in time or the server ends (Failure() says which).
  std::optional<Received> WaitFor(const std::function<bool(const json&)>& matches) {
    const Clock::time_point deadline = Clock::now() + kAnswerTimeout;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      while (!received_.empty()) {
        Received next = std::move(received_.front());
        received_.pop_front();
        if (matches(next.message)) return next;
        if (next.message.contains("method") && next.message.contains("id")) {
          lock.unlock();
          Send({{"jsonrpc", "2.0"}, {"id", next.message["id"]}, {"result", nullptr}});
          lock.lock();
        }
      }
      if (ended_) {
        if (failure_.empty()) failure_ = "the server closed its output";
        return std::nullopt;
      }
      if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout && received_.empty()) {
        failure_ = "no answer within " + std::to_string(kAnswerTimeout.count()) + " s";
        return std::nullopt;
      }
    }
  }

  std::optional<Received> Response(int id) {
    return WaitFor([id](const json& m) { return m.contains("id") && m["id"] == id; });
  }

  // The publication of diagnostics of uri at version (any version when version < 0).
  std::optional<Received> Diagnostics(const std::string& uri, long version) {
    return WaitFor([&uri, version](const json& m) {
      if (m.value("method", "") != "textDocument/publishDiagnostics") return false;
      const json& params = m["params"];
      return params.value("uri", "") == uri &&
             (version < 0 || (params.contains("version") && params["version"] == version));
    });
  }

  // The server's resident memory now and at its peak, in kB, from /proc.
  bool Memory(long* rssKb, long* peakKb) const {
    std::istringstream status(ReadText("/proc/" + std::to_string(pid_) + "/status"));
    *rssKb = *peakKb = -1;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) *rssKb = std::atol(line.c_str() + 6);
      if (line.rfind("VmHWM:", 0) == 0) *peakKb = std::atol(line.c_str() + 6);
    }
    return *rssKb >= 0 && *peakKb >= 0;
  }

  // shutdown, exit, and the exit status (-1 when it does not end within 10 s: then killed).
  int Stop(int id) {
    Request(id, "shutdown", nullptr);
    if (!Response(id)) return -1;
    Notify("exit", nullptr);
    close(in_);
    in_ = -1;
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  void ReadMessages() {
    std::string buffer;
    char chunk[1 << 16];
    while (true) {
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(n));
      while (true) {
        const std::size_t end = buffer.find("\r\n\r\n");
        if (end == std::string::npos) break;
        std::size_t length = 0;
        std::istringstream header(buffer.substr(0, end));
        for (std::string line; std::getline(header, line);) {
          if (line.rfind("Content-Length:", 0) == 0) length = std::stoul(line.substr(15));
        }
        if (buffer.size() < end + 4 + length) break;
        json message = json::parse(buffer.substr(end + 4, length), nullptr, false);
        buffer.erase(0, end + 4 + length);
        const std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back({std::move(message), Clock::now()});
        arrived_.notify_all();
      }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    arrived_.notify_all();
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string failure_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Received> received_;
  bool ended_ = false;
};

struct Settings {
  std::string command = CNCFS_COMMAND;
  std::vector<uint32_t> sizes{10000, 100000};
  int runs = 5;
  int requests = 50;
  int burst = 5;
  int keystrokeMs = 10;
  std::string example = CNCFS_EXAMPLE;
  std::string directory = CNCFS_BENCH_DIR;
};

struct Position {
  long line = 0;
  long character = 0;
};

// The position of byte offset in text, which is ASCII: characters are bytes.
Position PositionOf(const std::string& text, std::size_t offset) {
  const std::size_t newline = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
  const std::size_t lineStart = newline == std::string::npos ? 0 : newline + 1;
  const auto before = text.begin() + static_cast<std::ptrdiff_t>(offset);
  return {static_cast<long>(std::count(text.begin(), before, '\n')),
          static_cast<long>(offset - lineStart)};
}

json Lsp(const Position& p) {
  return {{"line", p.line}, {"character", p.character}};
}

// Median and maximum of a series, in ms.
struct Series {
  std::vector<double> values;
  double Median() const {
    if (values.empty()) return -1;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  double Max() const {
    return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
  }
};

// A client session: one server, the requests numbered as they go.
class Session {
 public:
  Session(const Settings& settings, const std::string& rootUri)
      : server_(settings.command, settings.directory + "/lsp-server.log") {
    server_.Request(NextId(), "initialize",
                    {{"processId", getpid()},
                     {"rootUri", rootUri},
                     {"capabilities", json::object()},
                     {"clientInfo", {{"name", "cncfs_lsp_bench"}}}});
    ok_ = server_.Response(id_).has_value();
    if (ok_) server_.Notify("initialized", json::object());
  }

  bool Ok() const { return ok_ && server_.Failure().empty(); }
  std::string Failure() const {
    return server_.Failure().empty() ? "the server refused initialize" : server_.Failure();
  }
  ServerProcess& Server() { return server_; }
  int NextId() { return ++id_; }

  // Opens text as uri; the milliseconds until its diagnostics, -1 when none came.
  double Open(const std::string& uri, const std::string& text) {
    const Clock::time_point sent =
        server_.Send({{"jsonrpc", "2.0"},
                      {"method", "textDocument/didOpen"},
                      {"params",
                       {{"textDocument",
                         {{"uri", uri}, {"languageId", "xml"}, {"version", 1}, {"text", text}}}}}});
    const std::optional<Received> published = server_.Diagnostics(uri, 1);
    return published ? MillisecondsBetween(sent, published->at) : -1;
  }

  void Close(const std::string& uri) {
    server_.Notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    server_.Diagnostics(uri, -1);  // the cleared list
  }

  // A round trip of a request; -1 when it got no result.
  double RoundTrip(const std::string& method, json params) {
    const int id = NextId();
    const Clock::time_point sent = Clock::now();
    server_.Request(id, method, std::move(params));
    const std::optional<Received> answer = server_.Response(id);
    if (!answer || answer->message.contains("error")) return -1;
    return MillisecondsBetween(sent, answer->at);
  }

  int Stop() { return server_.Stop(NextId()); }

 private:
  ServerProcess server_;
  int id_ = 0;
  bool ok_ = false;
};

struct Row {
  std::string measure;
  std::string size;
  Series series;
  double target = -1;             // ms
  std::vector<int> publications;  // of a burst's diagnostics, per burst
};

// What a server with only text open holds, once the diagnostics are published.
struct MemoryRow {
  std::string what;
  double textMb = 0;
  long rssKb = -1;
  long peakKb = -1;
  double targetMb = -1;
};

bool Fail(const std::string& what) {
  std::cerr << "cncfs_lsp_bench: " << what << "\n";
  return false;
}

bool MeasureMemory(const Settings& settings, const std::string& what, const std::string& text,
                   double targetMb, std::vector<MemoryRow>* rows) {
  Session session(settings, "file://" + settings.directory);
  if (!session.Ok()) return Fail(what + ": " + session.Failure());
  const std::string uri = "file://" + settings.directory + "/memory.xml";
  if (session.Open(uri, text) < 0) return Fail(what + ": " + session.Failure());
  MemoryRow row{what, Mb(static_cast<double>(text.size())), -1, -1, targetMb};
  session.Server().Memory(&row.rssKb, &row.peakKb);
  const int status = session.Stop();
  if (status != 0) return Fail(what + ": exit status " + std::to_string(status) + " after exit");
  rows->push_back(row);
  return true;
}

bool MeasureSize(const Settings& settings, uint32_t count, const std::string& text,
                 std::vector<Row>* rows) {
  const std::string size = std::to_string(count / 1000) + "k";
  const std::string name = "real " + size;
  Session session(settings, "file://" + settings.directory);
  if (!session.Ok()) return Fail(name + ": " + session.Failure());
  const double big = count >= 100000 ? 1500 : count >= 10000 ? 150 : -1;
  const double quick = count == 10000 ? 20 : -1;
  Row open{"didOpen -> diagnostics", size, {}, big, {}};
  Row change{"didChange -> diagnostics", size, {}, big, {}};
  Row completion{"completion", size, {}, quick, {}};
  Row hover{"hover", size, {}, quick, {}};

  // Each open of a document of its own, closed again: the first open of a text each time.
  for (int run = 0; run < settings.runs; ++run) {
    const std::string uri =
        "file://" + settings.directory + "/open-" + std::to_string(run) + ".xml";
    const double ms = session.Open(uri, text);
    if (ms < 0) return Fail(name + ": didOpen: " + session.Failure());
    open.series.values.push_back(ms);
    session.Close(uri);
  }

  // The document the edits and requests are made in. The places: an element's tag, its attr
  // value and its path value, in the middle of the text.
  const std::string uri = "file://" + settings.directory + "/edited.xml";
  if (session.Open(uri, text) < 0) return Fail(name + ": didOpen: " + session.Failure());
  std::size_t middle = text.find("<dir ", text.size() / 2);
  if (middle == std::string::npos) middle = text.find("<dir ");
  const std::size_t pathValue = text.find(" path=\"", middle);
  const std::size_t attrValue = text.find(" attr=\"", middle);
  if (middle == std::string::npos || pathValue == std::string::npos ||
      attrValue == std::string::npos) {
    return Fail(name + ": no <dir> with attr and path in the generated text");
  }
  const Position tag = PositionOf(text, middle + 2);
  const Position attr = PositionOf(text, attrValue + 7);
  const Position typed = PositionOf(text, pathValue + 7);

  // Bursts of keystrokes into the path: letters typed, then taken back one by one.
  long version = 1;
  for (int run = 0; run < settings.runs; ++run) {
    Clock::time_point last;
    for (int key = 0; key < settings.burst; ++key) {
      if (key > 0) std::this_thread::sleep_for(std::chrono::milliseconds(settings.keystrokeMs));
      json edit;
      if (run % 2 == 0) {
        const Position at{typed.line, typed.character + key};
        edit = {{"range", {{"start", Lsp(at)}, {"end", Lsp(at)}}}, {"text", "x"}};
      } else {
        const Position from{typed.line, typed.character + settings.burst - key - 1};
        const Position to{typed.line, from.character + 1};
        edit = {{"range", {{"start", Lsp(from)}, {"end", Lsp(to)}}}, {"text", ""}};
      }
      last = session.Server().Send({{"jsonrpc", "2.0"},
                                    {"method", "textDocument/didChange"},
                                    {"params",
                                     {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                                      {"contentChanges", json::array({edit})}}}});
    }
    // Every publication for the document until the one of the last version: one when the
    // burst coalesced.
    int publications = 0;
    const std::optional<Received> published =
        session.Server().WaitFor([&uri, version, &publications](const json& m) {
          if (m.value("method", "") != "textDocument/publishDiagnostics" ||
              m["params"].value("uri", "") != uri) {
            return false;
          }
          ++publications;
          return m["params"].contains("version") && m["params"]["version"] == version;
        });
    if (!published) return Fail(name + ": didChange: " + session.Failure());
    change.series.values.push_back(MillisecondsBetween(last, published->at));
    change.publications.push_back(publications);
  }
  if (settings.runs % 2 == 1) {  // the letters of the last burst taken back
    for (int key = settings.burst - 1; key >= 0; --key) {
      const Position from{typed.line, typed.character + key};
      const Position to{typed.line, from.character + 1};
      session.Server().Notify(
          "textDocument/didChange",
          {{"textDocument", {{"uri", uri}, {"version", ++version}}},
           {"contentChanges",
            json::array({{{"range", {{"start", Lsp(from)}, {"end", Lsp(to)}}}, {"text", ""}}})}});
    }
    if (!session.Server().Diagnostics(uri, version)) return Fail(name + ": " + session.Failure());
  }

  // Requests once the diagnostics of the text are there, one after the other.
  for (int i = 0; i < settings.requests; ++i) {
    const double completed = session.RoundTrip(
        "textDocument/completion", {{"textDocument", {{"uri", uri}}}, {"position", Lsp(attr)}});
    const double hovered = session.RoundTrip(
        "textDocument/hover", {{"textDocument", {{"uri", uri}}}, {"position", Lsp(tag)}});
    if (completed < 0 || hovered < 0) {
      return Fail(name + ": completion or hover got no result: " + session.Failure());
    }
    completion.series.values.push_back(completed);
    hover.series.values.push_back(hovered);
  }
  const int status = session.Stop();
  if (status != 0) return Fail(name + ": exit status " + std::to_string(status) + " after exit");
  for (Row* row : {&open, &change, &completion, &hover}) rows->push_back(std::move(*row));
  return true;
}

bool ParseArguments(int argc, char** argv, Settings* settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : arg.substr(equals + 1);
    if (name == "--command") {
      settings->command = value;
    } else if (name == "--sizes") {
      settings->sizes.clear();
      std::istringstream list(value);
      for (std::string word; std::getline(list, word, ',');) {
        uint64_t count = 0;
        if (!ParseCount(word, &count) || count == 0 || count > UINT32_MAX) {
          return Fail("not a size: " + word);
        }
        settings->sizes.push_back(static_cast<uint32_t>(count));
      }
    } else if (name == "--runs" || name == "--requests" || name == "--burst" ||
               name == "--keystroke-ms") {
      const int number = std::atoi(value.c_str());
      if (number <= 0) return Fail("not a positive number: " + arg);
      (name == "--runs"       ? settings->runs
       : name == "--requests" ? settings->requests
       : name == "--burst"    ? settings->burst
                              : settings->keystrokeMs) = number;
    } else if (name == "--example") {
      settings->example = value;
    } else if (name == "--directory") {
      settings->directory = value;
    } else {
      return Fail("unknown argument " + arg);
    }
  }
  return true;
}

std::string Mark(double value, double target) {
  return target < 0 ? "" : value <= target ? "yes" : "NO";
}

int Main(int argc, char** argv) {
  Settings settings;
  if (!ParseArguments(argc, argv, &settings)) return 2;
  signal(SIGPIPE, SIG_IGN);  // a server that dies is a failure written to, not a signal
  std::filesystem::create_directories(settings.directory);
  std::cerr << "lsp bench: the server's log goes to " << settings.directory << "/lsp-server.log\n";

  std::vector<MemoryRow> memory;
  const std::string example = ReadText(settings.example);
  if (example.empty()) {
    Fail("cannot read " + settings.example);
    return 1;
  }
  if (!MeasureMemory(settings, "example", example, 20, &memory)) return 1;

  std::vector<Row> rows;
  for (const uint32_t count : settings.sizes) {
    const std::string path = settings.directory + "/real-" + std::to_string(count) + ".xml";
    std::string error;
    if (!WriteTextDescription(Shape::kReal, count, 1, path, &error)) {
      Fail(error);
      return 1;
    }
    const std::string text = ReadText(path);
    std::cerr << "lsp bench: real " << count << " (" << Number(Mb(static_cast<double>(text.size())))
              << " MB)\n";
    if (!MeasureSize(settings, count, text, &rows)) return 1;
    if (!MeasureMemory(settings, "real " + std::to_string(count / 1000) + "k", text,
                       count >= 100000 ? 4 * Mb(static_cast<double>(text.size())) : -1, &memory)) {
      return 1;
    }
  }

  std::vector<std::vector<std::string>> cells;
  for (const Row& row : rows) {
    cells.push_back({row.measure, row.size, Number(row.series.Median()), Number(row.series.Max()),
                     std::to_string(row.series.values.size()),
                     row.target < 0 ? "" : Number(row.target), Mark(row.series.Max(), row.target)});
  }
  std::cout << "cncfs lsp, the real description of each size (ms; a burst is " << settings.burst
            << " keystrokes " << settings.keystrokeMs << " ms apart):\n"
            << FormatTable({"measure", "size", "median", "max", "runs", "target", "met"}, cells);
  for (const Row& row : rows) {
    if (row.publications.empty()) continue;
    std::cout << "Diagnostics published per burst at " << row.size << ":";
    for (const int count : row.publications) std::cout << " " << count;
    std::cout << " (1: the burst coalesced into one check, of its last version)\n";
  }
  cells.clear();
  for (const MemoryRow& row : memory) {
    const double rssMb = Mb(row.rssKb * 1024.0);
    const double peakMb = Mb(row.peakKb * 1024.0);
    cells.push_back({"memory", row.what, Number(row.textMb), Number(rssMb),
                     Number(rssMb / row.textMb), Number(peakMb), Number(peakMb / row.textMb),
                     row.targetMb < 0 ? "" : Number(row.targetMb), Mark(rssMb, row.targetMb)});
  }
  std::cout << "\nThe server with one document open, once its diagnostics are published (MB; "
               "the target is of VmRSS, VmHWM is the peak while it was read and checked):\n"
            << FormatTable({"measure", "document", "text", "VmRSS", "VmRSS/text", "VmHWM",
                            "VmHWM/text", "target", "met"},
                           cells);
  return 0;
}

}  // namespace
}  // namespace cncfs::bench

int main(int argc, char** argv) {
  return cncfs::bench::Main(argc, argv);
}
