/*
 * Drives the command under test and checks what it gives back. RunTool puts the command's path
 * before the arguments and keeps the output in the test's own directory; ExpectFailure holds a
 * failed run to one form of message. The rest builds inputs, as XML nodes and binary documents,
 * and reads listings back as records. The command and the examples folder are fixed when the tests
 * are built.
 */
#include "ToolRun.h"

#include <regex>

#include "BinaryDocumentWriter.h"
#include "XmlAttributeList.h"

#ifndef CNCFS_TOOL_PATH
#  error "CNCFS_TOOL_PATH must name the command under test"
#endif
#ifndef CNCFS_EXAMPLES_DIR
#  error "CNCFS_EXAMPLES_DIR must name the repository's examples folder"
#endif

namespace cncfs::test {

const std::string& ToolPath() {
  static const std::string kPath = CNCFS_TOOL_PATH;
  return kPath;
}

std::string ExamplePath(const std::string& name) {
  return std::string(CNCFS_EXAMPLES_DIR) + "/" + name;
}

ProcessResult RunTool(const TempDir& dir, const std::vector<std::string>& args,
                      const std::vector<std::string>& settings, const std::string& input) {
  std::vector<std::string> words{ToolPath()};
  words.insert(words.end(), args.begin(), args.end());
  // The file names are the same for each run, so a second run in dir overwrites the first one's
  // output; the result holds its own copy.
  return RunProcess(words, dir.File(".stdout"), dir.File(".stderr"), settings, input);
}

void ExpectFailure(const ProcessResult& r, int status, const std::string& fragment) {
  EXPECT_EQ(r.status, status) << r.err;
  EXPECT_EQ(r.out, "");
  // The message starts with the command and perhaps a subcommand, as in "cncfs: " or "cncfs ls: ".
  EXPECT_TRUE(std::regex_search(r.err, std::regex("^cncfs( [a-z-]+( make| show)?)?: "))) << r.err;
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  // Lines also counts a last line without a line feed, so the feed is checked apart; back() must
  // not be called on an empty string.
  EXPECT_EQ(r.err.empty() ? '\0' : r.err.back(), '\n');
  EXPECT_NE(r.err.find(fragment), std::string::npos) << r.err;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    // The search goes on after the inserted text, so to may contain from: "a" to "aa" turns "aba"
    // into "aabaa". An empty from would match forever and must not be passed.
    at += to.size();
  }
  return text;
}

XmlNode Node(const char* name, std::vector<std::pair<const char*, std::string>> attributes) {
  XmlAttributeList list;
  for (const auto& [key, value] : attributes) {
    EXPECT_GE(list.Append(XmlAttribute(key, SharedString(value.c_str()))), 0);
  }
  return XmlNode(name, list, SharedString());
}

std::string ToolTest::WriteBinary(const std::string& name, XmlTree& tree) {
  const std::string path = dir_.File(name);
  EXPECT_EQ(WriteBinaryDocument(tree, path.c_str()), 0);
  return path;
}

std::vector<Record> ToolTest::List(const std::vector<std::string>& args) {
  std::vector<std::string> all{"ls", "--json"};
  all.insert(all.end(), args.begin(), args.end());
  const Result r = Run(all);
  EXPECT_EQ(r.status, 0) << r.err;
  // Even a listing that succeeds must print nothing to standard error.
  EXPECT_EQ(r.err, "");
  return ListedRecords(r.out);
}

}  // namespace cncfs::test
