// The tools table: the cncfs command's check, report, diff and decompile run as a user runs them on
// the benchmark's descriptions, each measured (wall time, peak resident memory) and set against
// LoadXML of the same description by the same build; for report also the page's size per element
// and, through a script that drives a browser, the time the page takes to show its rows and to
// filter them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cncfs::bench {

struct ToolsSettings {
  std::string command;      // the cncfs command of this build
  std::string python;       // the interpreter of the page script
  std::string pageScript;   // prints a page's timings as JSON; the columns read n/a without it
  double pageTimeout = 60;  // seconds the page script may take before it is stopped
  std::string directory;    // where the commands' outputs go
};

// A text description and its binary form.
struct ToolsInput {
  uint32_t count = 0;  // the generator's N
  uint64_t elements = 0;
  std::string xml;
  std::string kvx;
};

// Runs the commands on each input in turn and prints the table and the notes under it to
// standard output, progress to standard error. tiny is a description of one element: its page is
// what every page holds whatever the description, so that the page's bytes per element leave it
// out. False when a command failed (the table then says which and why); what the page script
// does not give is only a note.
bool PrintToolsTable(const ToolsSettings& settings, const ToolsInput& tiny,
                     const std::vector<ToolsInput>& inputs);

// The first argument that makes cncfs_bench the launcher of one measured command:
//   cncfs_bench --run-measured RESULT PROGRAM [ARG]...
// runs PROGRAM with the standard streams it was given, waits for it and writes
// "STATUS SECONDS PEAK-KB" to the file RESULT: its exit status (128 + the signal that ended it,
// 127 when it could not be started), its wall time, and its peak resident memory.
//
// The table's commands are started through this launcher, not straight from the benchmark: a
// process made by fork starts with its parent's resident memory as its high-water mark, and
// keeps that mark across exec, so a command forked from the benchmark, which has loaded large
// descriptions, would report the benchmark's memory as its own. The launcher is a fresh, small
// process, and the command it forks starts from its size.
constexpr char kRunMeasured[] = "--run-measured";
int RunMeasured(int argc, char** argv);

}  // namespace cncfs::bench
