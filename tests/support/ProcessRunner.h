// Runs a program as its users run it, with standard input empty or read from a file, and collects
// what it printed.
#pragma once

#include <string>
#include <vector>

namespace cncfs::test {

struct ProcessResult {
  int status = -1;  // the exit status; -1 when the program could not run or did not exit
  std::string out;
  std::string err;
};

// Runs words[0] with the arguments words[1...], its standard output and error written to the files
// outPath and errPath, and waits for it: two minutes at most, after which it is killed and the
// test fails (a program that does not end is a fault). The program gets this process's
// environment with the "NAME=value" entries of settings put in, and its standard input from the
// file inPath.
ProcessResult RunProcess(const std::vector<std::string>& words, const std::string& outPath,
                         const std::string& errPath, const std::vector<std::string>& settings = {},
                         const std::string& inPath = "/dev/null");

// The lines of what a program printed, without their line feeds; a last line without one counts.
std::vector<std::string> Lines(const std::string& text);

}  // namespace cncfs::test
