// The tools table: the cncfs command measured on the benchmark's descriptions.
#include "ToolsTable.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "TextTable.h"
#include "cncfs.h"

namespace cncfs::bench {

namespace {

constexpr char kRunMeasured[] = "--run-measured";
constexpr char kLoadOnce[] = "--load-once";

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The exit status as a shell gives it: 128 + the signal for a process that a signal ended.
int ExitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

uint64_t FileBytes(const std::string& path) {
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<uint64_t>(bytes);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The last line of a file that holds anything but spaces: the line that says why a program
// failed, after whatever it printed before (a Python traceback ends with it).
std::string LastLine(const std::string& path) {
  std::istringstream lines(ReadText(path));
  std::string line;
  std::string last;
  while (std::getline(lines, line)) {
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
  }
  return last.empty() ? "(it printed nothing)" : last.substr(last.find_first_not_of(" \t"));
}

// How a program started by Spawn ended.
struct Ending {
  bool started = false;   // fork succeeded
  bool timedOut = false;  // stopped at its time limit
  int status = 0;         // as ExitStatus gives it
};

// Runs argv (argv[0] found on PATH when it has no slash) with standard input from /dev/null and
// standard output and error to the files out and err, and waits for it, at most timeout seconds
// when timeout > 0. It runs in a process group of its own, which is stopped as a whole when it
// ends or runs out of time: what it started (a browser, the browser's driver) ends with it.
Ending Spawn(const std::vector<std::string>& argv, const std::string& out, const std::string& err,
             double timeout) {
  std::vector<char*> words;
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  Ending ending;
  const pid_t child = fork();
  if (child < 0) return ending;
  if (child == 0) {
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) {
      _exit(127);
    }
    for (const int file : {in, o, e}) {
      if (file > 2) close(file);
    }
    execvp(words[0], words.data());
    _exit(127);
  }
  setpgid(child, child);
  ending.started = true;
  const Clock::time_point start = Clock::now();
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, timeout > 0 ? WNOHANG : 0);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {
      status = 1 << 8;  // lost: as if it had failed
      break;
    }
    if (timeout > 0 && SecondsSince(start) > timeout) {
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      ending.timedOut = true;
      break;
    }
    if (timeout > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(-child, SIGKILL);
  ending.status = ExitStatus(status);
  return ending;
}

// One command measured: its wall time and peak resident memory, or why it failed.
struct Measured {
  double seconds = NAN;
  double peakBytes = NAN;
  std::string failure;  // empty when it ran as it should
};

// Runs the cncfs command with arguments through the launcher; name names its files in the
// directory: NAME.out (its standard output), NAME.err, NAME.run (the launcher's result).
// check exits with 1 when it reports findings, which is no failure of the run.
Measured MeasureCommand(const ToolsSettings& settings, const std::string& name,
                        const std::vector<std::string>& arguments, bool findingsExit) {
  const std::string base = settings.directory + "/" + name;
  std::vector<std::string> argv = {"/proc/self/exe", kRunMeasured, base + ".run", settings.command};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Measured measured;
  std::error_code ignored;
  std::filesystem::remove(base + ".run", ignored);  // a result kept from an earlier run
  const Ending ending = Spawn(argv, base + ".out", base + ".err", 0);
  int status = -1;
  long peakKilobytes = -1;
  double seconds = NAN;
  std::istringstream result(ReadText(base + ".run"));
  if (!ending.started || ending.status != 0 || !(result >> status >> seconds >> peakKilobytes)) {
    measured.failure = "could not be started and measured";
    return measured;
  }
  if (status != 0 && !(findingsExit && status == 1)) {
    measured.failure = "exit status " + std::to_string(status) + ": " + LastLine(base + ".err");
    return measured;
  }
  measured.seconds = seconds;
  measured.peakBytes = static_cast<double>(peakKilobytes) * 1024;
  return measured;
}

// The fastest of up to three runs of a command, fewer once its runs have taken a few seconds:
// on a busy machine one short run can be several times slower than the next, and a long run is
// not, and costs too much to repeat. The first failure ends it.
Measured FastestRun(const ToolsSettings& settings, const std::string& name,
                    const std::vector<std::string>& arguments, bool findingsExit) {
  Measured fastest;
  double spent = 0;
  for (int run = 0; run < 3 && spent < 3; ++run) {
    const Measured measured = MeasureCommand(settings, name, arguments, findingsExit);
    if (!measured.failure.empty()) return measured;
    spent += measured.seconds;
    if (!(measured.seconds >= fastest.seconds)) fastest = measured;
  }
  return fastest;
}

// The fastest of a few LoadXML calls of the description, each in a fresh process (RunToolsHelper):
// three at least and more while they take less than a quarter of a second, so that a small
// description's load is not one the machine happened to interrupt; NaN when it does not load.
double BestLoadSeconds(const ToolsSettings& settings, const std::string& description) {
  const std::string base = settings.directory + "/tools-load";
  double best = NAN;
  double spent = 0;
  for (int run = 0; run < 3 || (run < 100 && spent < 0.25); ++run) {
    std::error_code ignored;
    std::filesystem::remove(base + ".run", ignored);
    const Ending ending = Spawn({"/proc/self/exe", kLoadOnce, base + ".run", description},
                                base + ".out", base + ".err", 0);
    double seconds = -1;
    std::istringstream result(ReadText(base + ".run"));
    if (!ending.started || ending.status != 0 || !(result >> seconds) || seconds < 0) return NAN;
    spent += seconds;
    if (!(seconds >= best)) best = seconds;
  }
  return best;
}

// The number after "key": in a JSON text; NaN for null, or when the key is missing.
double JsonNumber(const std::string& json, const std::string& key) {
  std::size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return NAN;
  at = json.find(':', at);
  if (at == std::string::npos) return NAN;
  const char* text = json.c_str() + at + 1;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  return end == text ? NAN : value;
}

// The page's timings as cells: ready and filter milliseconds, "n/a" where the script gives none.
struct PageTimes {
  std::string ready = "n/a";
  std::string filter = "n/a";
};

// Runs the page script on page; name names the row in the notes, fileName the script's output
// files in the directory (FILENAME.json, FILENAME.err).
PageTimes MeasurePage(const ToolsSettings& settings, const std::string& page,
                      const std::string& name, const std::string& fileName,
                      std::vector<std::string>* notes) {
  PageTimes times;
  if (!std::filesystem::exists(settings.pageScript)) return times;
  const std::string base = settings.directory + "/" + fileName;
  const Ending ending = Spawn({settings.python, settings.pageScript, page}, base + ".json",
                              base + ".err", settings.pageTimeout);
  if (ending.timedOut) {
    times.ready = "timeout";
    times.filter = "-";
    notes->push_back(name + ": the page script was stopped after " + Number(settings.pageTimeout) +
                     " s (--page-timeout)");
    return times;
  }
  if (!ending.started || ending.status == 127) {
    notes->push_back(name + ": the page script could not be started with " + settings.python);
    return times;
  }
  if (ending.status != 0) {
    notes->push_back(name + ": the page script failed: " + LastLine(base + ".err"));
    return times;
  }
  const std::string json = ReadText(base + ".json");
  const double ready = JsonNumber(json, "ready_ms");
  const double filter = JsonNumber(json, "filter_ms");
  if (std::isfinite(ready)) times.ready = Number(ready);
  if (std::isfinite(filter)) times.filter = Number(filter);
  return times;
}

const std::vector<std::string> kHeader = {"command",     "N",        "MB",
                                          "LoadXML ms",  "time ms",  "time/LoadXML",
                                          "peak RSS MB", "RSS/file", "page B/element",
                                          "ready ms",    "filter ms"};

// The two jobs of RunToolsHelper.
int RunMeasured(char** argv) {
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    execv(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  pid_t done;
  do {
    done = wait4(child, &status, 0, &usage);
  } while (done < 0 && errno == EINTR);
  const double seconds = SecondsSince(start);
  if (done != child) return 1;
  FILE* result = std::fopen(argv[2], "w");
  if (result == nullptr) return 1;
  std::fprintf(result, "%d %.6f %ld\n", ExitStatus(status), seconds, usage.ru_maxrss);
  return std::fclose(result) == 0 ? 0 : 1;
}

int LoadOnce(const char* resultPath, const char* description) {
  const Clock::time_point start = Clock::now();
  const bool loaded = LoadXML(description, nullptr) == 1;
  const double seconds = SecondsSince(start);
  UnLoad();
  FILE* result = std::fopen(resultPath, "w");
  if (result == nullptr) return 1;
  std::fprintf(result, "%.6f\n", loaded ? seconds : -1.0);
  return std::fclose(result) == 0 ? 0 : 1;
}

}  // namespace

bool RunToolsHelper(int argc, char** argv, int* status) {
  if (argc < 2) return false;
  if (std::strcmp(argv[1], kRunMeasured) == 0) {
    *status = argc >= 4 ? RunMeasured(argv) : 2;
  } else if (std::strcmp(argv[1], kLoadOnce) == 0) {
    *status = argc == 4 ? LoadOnce(argv[2], argv[3]) : 2;
  } else {
    return false;
  }
  if (*status == 2) std::fprintf(stderr, "cncfs_bench: wrong arguments after %s\n", argv[1]);
  return true;
}

bool PrintToolsTable(const ToolsSettings& settings, const ToolsInput& tiny,
                     const std::vector<ToolsInput>& inputs) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> notes;
  std::vector<std::string> failures;
  const auto failed = [&failures](const std::string& name, const std::string& why) {
    failures.push_back(name + " failed: " + why);
  };

  const std::string tinyPage = settings.directory + "/tools-tiny.html";
  const Measured tinyReport =
      MeasureCommand(settings, "tools-tiny-report", {"report", tiny.xml, "-o", tinyPage}, false);
  if (!tinyReport.failure.empty())
    failed("report of the one-element description", tinyReport.failure);
  const double tinyBytes =
      tinyReport.failure.empty() ? static_cast<double>(FileBytes(tinyPage)) : NAN;

  for (const ToolsInput& in : inputs) {
    const std::string n = std::to_string(in.count);
    std::cerr << "cncfs_bench: running the command on the real description of N = " << n << '\n';
    const double load = BestLoadSeconds(settings, in.xml);
    if (!std::isfinite(load)) failed("LoadXML/real/" + n, "LoadXML failed");
    const double xmlBytes = static_cast<double>(FileBytes(in.xml));
    const double kvxBytes = static_cast<double>(FileBytes(in.kvx));
    const std::string page = settings.directory + "/tools-real-" + n + ".html";
    struct Case {
      const char* command;
      std::vector<std::string> arguments;
      double fileBytes;  // of the file it reads
    };
    const Case cases[] = {
        {"check", {"check", in.xml}, xmlBytes},
        {"report", {"report", in.xml, "-o", page}, xmlBytes},
        {"diff", {"diff", in.xml, in.xml}, xmlBytes},
        {"decompile",
         {"decompile", in.kvx, "-o", settings.directory + "/tools-real-" + n + ".decompiled.xml"},
         kvxBytes},
    };
    for (const Case& c : cases) {
      const std::string name = std::string(c.command) + "/real/" + n;
      const std::string fileName = "tools-" + std::string(c.command) + "-real-" + n;
      const bool check = std::strcmp(c.command, "check") == 0;
      const Measured run = FastestRun(settings, fileName, c.arguments, check);
      if (!run.failure.empty()) failed(name, run.failure);
      std::vector<std::string> row = {c.command,
                                      n,
                                      Number(c.fileBytes / 1e6),
                                      Number(load * 1e3),
                                      Number(run.seconds * 1e3),
                                      Number(run.seconds / load),
                                      Number(run.peakBytes / 1e6),
                                      Number(run.peakBytes / c.fileBytes),
                                      "-",
                                      "-",
                                      "-"};
      if (std::strcmp(c.command, "report") == 0 && run.failure.empty()) {
        const double pageBytes = static_cast<double>(FileBytes(page));
        row[8] = Number((pageBytes - tinyBytes) / static_cast<double>(in.elements));
        const PageTimes times =
            MeasurePage(settings, page, "page/real/" + n, "tools-page-real-" + n, &notes);
        row[9] = times.ready;
        row[10] = times.filter;
      }
      rows.push_back(row);
    }
  }

  std::fputs(FormatTable(kHeader, rows).c_str(), stdout);
  std::printf(
      "Each command run as a user runs it, its output to a file; the fastest of three runs (one\n"
      "or two once they take 3 s). MB: the file it reads (the .kvx for decompile, the XML text\n"
      "for the others). LoadXML ms: the fastest of 3 or more LoadXML calls of the text by this\n"
      "build, each in a fresh process, as a command makes its one load. time ms: the command's\n"
      "wall time; time/LoadXML: that / LoadXML ms. peak RSS: its peak resident memory\n"
      "(ru_maxrss) in that run; RSS/file: that / the file's size. diff: the description against\n"
      "itself; decompile: its .kvx. page B/element: (report's page - the page of a one-element\n"
      "description) / elements. ready ms, filter ms: the page in a browser, as the page script\n"
      "reads them: when its first rows are drawn, and how long a filter run takes; n/a without\n"
      "the script or a browser. The page script: %s\n",
      settings.pageScript.c_str());
  if (!std::filesystem::exists(settings.pageScript)) {
    std::printf("n/a: there is no page script %s\n", settings.pageScript.c_str());
  }
  for (const std::string& note : notes) std::puts(note.c_str());
  for (const std::string& failure : failures) std::puts(failure.c_str());
  std::fflush(stdout);
  return failures.empty();
}

}  // namespace cncfs::bench
