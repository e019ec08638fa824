/*
 * Runs one program to its end, with all three standard streams bound to files, and reads its
 * output back afterwards. As files take the output, the program cannot block on a full pipe while
 * nobody reads. Failures to start or to end are reported to the running test, and the caller then
 * gets the result with status -1 and no output.
 */
#include "ProcessRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TempDir.h"

extern char** environ;

namespace cncfs::test {

ProcessResult RunProcess(const std::vector<std::string>& words, const std::string& outPath,
                         const std::string& errPath, const std::vector<std::string>& settings,
                         const std::string& inPath) {
  ProcessResult result;
  if (words.empty()) {
    ADD_FAILURE() << "no program to run";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // argv needs writable strings that outlive the spawn call, which the const words cannot give.
  std::vector<std::string> copies(words);
  std::vector<char*> argv;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The environment: every entry of this process's whose name no setting gives, then the settings.
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    // The name keeps its '=', so a setting "PATH=/x" replaces the entry "PATH=/bin" but leaves
    // "PATHS=/y" alone.
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& setting : settings) replaced |= setting.rfind(name, 0) == 0;
    if (!replaced) entries.push_back(text);
  }
  entries.insert(entries.end(), settings.begin(), settings.end());
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // words[0] must be a path, since posix_spawn does not search the PATH.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot run " << words[0];
    return result;
  }
  // Polled rather than waited for, so that a program that hangs is killed at the deadline.
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The killed process is still collected, so that no zombie stays behind.
      waitpid(pid, &status, 0);
      ADD_FAILURE() << words[0] << " did not end";
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Only a normal exit has a status of its own; death by a signal gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    // "a\n" gives one line and "a\n\nb" gives "a", "" and "b": an empty line inside counts, but
    // nothing is added after a final line feed.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace cncfs::test
