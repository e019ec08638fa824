// The cncfs command run as its users run it, in a test's own directory: the runner, the check of
// a failure as users expect to see one, and the fixture the command's tests share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ProcessRunner.h"
#include "TempDir.h"
#include "ToolRecords.h"
#include "XmlNode.h"
#include "XmlTree.h"

namespace cncfs::test {

// The command of this build.
const std::string& ToolPath();
// The path of a file of the repository's examples/ folder.
std::string ExamplePath(const std::string& name);

// Runs the command with these arguments and waits for it, its output captured in files of dir,
// standard input read from the file input; in a UTF-8 locale unless the settings give another.
ProcessResult RunTool(const TempDir& dir, const std::vector<std::string>& args,
                      const std::vector<std::string>& settings = {"LC_ALL=C.UTF-8"},
                      const std::string& input = "/dev/null");

// A failure reported as the command's users expect it: the status, nothing on standard output
// and one line on standard error, "cncfs: ..." (or, for wrong usage, "cncfs COMMAND: ...")
// holding fragment.
void ExpectFailure(const ProcessResult& r, int status, const std::string& fragment);

// text with every occurrence of from replaced by to.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);

// A document node with these attributes, in order, and no text.
XmlNode Node(const char* name, std::vector<std::pair<const char*, std::string>> attributes);

// A test of the command: a fresh directory for its files, and the command run in it.
class ToolTest : public ::testing::Test {
 protected:
  using Result = ProcessResult;

  // Runs the command with these arguments, standard input empty.
  Result Run(const std::vector<std::string>& args,
             const std::vector<std::string>& settings = {"LC_ALL=C.UTF-8"}) {
    return RunTool(dir_, args, settings);
  }

  // Runs the command with standard input read from the file input.
  Result RunWithInput(const std::vector<std::string>& args, const std::string& input,
                      const std::vector<std::string>& settings = {"LC_ALL=C.UTF-8"}) {
    return RunTool(dir_, args, settings, input);
  }

  static void ExpectFailure(const Result& r, int status, const std::string& fragment) {
    test::ExpectFailure(r, status, fragment);
  }

  std::string Write(const std::string& name, const std::string& content) {
    return dir_.Write(name, content);
  }

  // Writes tree in the binary form to name and returns its path.
  std::string WriteBinary(const std::string& name, XmlTree& tree);

  // The records "ls --json" lists for the description at these options.
  std::vector<Record> List(const std::vector<std::string>& args);

  TempDir dir_;
};

}  // namespace cncfs::test
