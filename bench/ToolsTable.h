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
  std::string command;       // the cncfs command to run
  std::string python;        // the interpreter of the page script
  std::string pageScript;    // prints a page's timings as JSON; the columns read n/a without it
  double pageTimeout = 120;  // seconds the page script may take before it is stopped
  std::string directory;     // where the commands' outputs go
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

// cncfs_bench started again by the tools table, as a fresh process, for one of two jobs; true,
// with *status the exit status, when argv asks for one:
//   cncfs_bench --run-measured RESULT PROGRAM [ARG]...
//     runs PROGRAM with the standard streams it was given, waits for it and writes
//     "STATUS SECONDS PEAK-KB" to the file RESULT: its exit status (128 + the signal that ended
//     it, 127 when it could not be started), its wall time and its peak resident memory;
//   cncfs_bench --load-once RESULT FILE
//     calls LoadXML on FILE once and writes its seconds to RESULT (-1 when it does not load).
// Both run in a fresh process so that what they measure starts as a command does. A process made
// by fork starts with its parent's resident memory as its high-water mark and keeps that mark
// across exec, so a command forked from the benchmark, which has loaded large descriptions, would
// report the benchmark's memory as its own; the launcher is small, and the command it forks
// starts from its size. And a LoadXML in a process that has loaded before reuses the memory the
// earlier load gave back, which a command's first load has to get from the system: at 1M about a
// third faster.
bool RunToolsHelper(int argc, char** argv, int* status);

}  // namespace cncfs::bench
