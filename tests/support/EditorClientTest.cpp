/*
 * Runs a client program against the cncfs tool and gives tests what they need to judge its
 * answers. RunClient starts the client with its paths inside the test's directory and reads the
 * JSON result file it leaves, which At, TextOf and NumberOf then pick apart without a null check
 * at each step. Findings gets the expected side from the tool's own JSON report, turned into
 * zero-based editor positions by ColumnOf, and AtRange compares such a position with a range.
 */
#include "EditorClientTest.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "TempDir.h"

namespace cncfs::test {

// Returns the first executable match in PATH order, or an empty string when there is none. The
// last entry has no colon after it, so its end becomes the string's size and the next start lies
// past it, which ends the loop.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Counts the characters that begin within the first `bytes` bytes of a UTF-8 line; an offset past
// the end counts the whole line. With a two-byte character, then a four-byte one, 6 bytes give
// column 3 in UTF-16 units and 2 otherwise.
long ColumnOf(const std::string& line, std::size_t bytes, ColumnUnit unit) {
  long column = 0;
  for (std::size_t at = 0; at < bytes && at < line.size(); ++at) {
    const auto byte = static_cast<unsigned char>(line[at]);
    if ((byte & 0xC0) == 0x80) continue;  // inside a character
    // A character of four bytes lies beyond U+FFFF: two UTF-16 units, a surrogate pair.
    column += unit == ColumnUnit::kUtf16 && byte >= 0xF0 ? 2 : 1;
  }
  return column;
}

// A null carries through the remaining names, so a path that breaks off early yields null. An
// empty path yields json itself.
const Json* At(const Json& json, std::initializer_list<const char*> path) {
  const Json* at = &json;
  for (const char* name : path) at = at != nullptr ? at->Member(name) : nullptr;
  return at;
}

std::string TextOf(const Json* value) {
  return value != nullptr ? value->text : std::string();
}

// -1 stands for both an absent value and one that is not a number; fractions are cut off.
long NumberOf(const Json* value) {
  return value != nullptr && value->type == Json::Type::kNumber ? static_cast<long>(value->number)
                                                                : -1;
}

bool EditorFinding::AtRange(long startLine, long startColumn, long endLine, long endColumn) const {
  const auto before = [](long l1, long c1, long l2, long c2) {
    return l1 < l2 || (l1 == l2 && c1 <= c2);
  };
  // The range may start one column after the finding: for a finding at column 4, a range from 5 to
  // 9 on that line passes, since 5 - 1 <= 4 <= 9.
  const bool holds =
      before(startLine, startColumn - 1, line, column) && before(line, column, endLine, endColumn);
  // Also accepts a range inside the tag, whose end may lie just past the '>': with that at column
  // 20, a range from 10 to 21 passes and one to 22 does not.
  const bool inTag = before(line, column, startLine, startColumn) &&
                     before(endLine, endColumn, tagEndLine, tagEndColumn + 1);
  return holds || inTag;
}

std::string EditorClientTest::Description() {
  return ReadFile(std::string(CNCFS_LSP_TEST_DIR) + "/editor_description.xml");
}

std::string EditorClientTest::ReadmeFence(const std::string& language, const std::string& word) {
  const std::string readme = ReadFile(std::string(CNCFS_SOURCE_DIR) + "/README.md");
  const std::string opening = "```" + language + "\n";
  for (std::size_t at = readme.find(opening); at != std::string::npos;
       at = readme.find(opening, at + 1)) {
    const std::size_t begin = at + opening.size();
    // The search for the closing fence starts after the opening line, so the result holds neither
    // fence.
    const std::string code = readme.substr(begin, readme.find("```", begin) - begin);
    if (code.find(word) != std::string::npos) return code;
  }
  return "";
}

std::string EditorClientTest::OtherXml() {
  return Write("pom.xml",
               "<?xml version=\"1.0\"?>\n<project>\n  <root>no description</root>\n</project>\n");
}

std::string EditorClientTest::PathWithCommand() {
  const std::string bin = dir_.File("bin");
  std::filesystem::create_directory(bin);
  // This throws if the link exists, so call the method once per test directory. Putting bin first
  // in PATH makes the link win over an installed cncfs.
  std::filesystem::create_symlink(ToolPath(), bin + "/cncfs");
  const char* path = std::getenv("PATH");
  return "PATH=" + bin + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

std::vector<EditorFinding> EditorClientTest::Findings(const std::string& text, ColumnUnit unit) {
  const std::string file = Write("checked.xml", text);
  const Result checked = Run({"check", "--json", file});
  const std::optional<Json> report = JsonReader(checked.out).Document();
  const Json* findings =
      report && report->items.size() == 1 ? report->items[0].Member("findings") : nullptr;
  EXPECT_NE(findings, nullptr) << checked.out << checked.err;
  const std::vector<std::string> lines = Lines(text);
  std::vector<EditorFinding> found;
  // Without a findings member the loop runs over an empty vector, so the failed expectation above
  // is reported and the caller gets no findings.
  for (const Json& finding : findings != nullptr ? findings->items : std::vector<Json>{}) {
    EditorFinding f;
    f.severity = TextOf(finding.Member("severity"));
    f.message = TextOf(finding.Member("message"));
    f.line = NumberOf(finding.Member("line")) - 1;
    // The report counts lines from 1. A missing line number gives -1 - 1 = -2, which this check
    // keeps from being used as an index; the finding is still returned.
    if (f.line >= 0 && static_cast<std::size_t>(f.line) < lines.size()) {
      // The reported column is a one-based byte position, so it is made an offset before ColumnOf
      // converts it to the client's unit.
      const std::size_t byte = static_cast<std::size_t>(NumberOf(finding.Member("column")) - 1);
      f.column = ColumnOf(lines[f.line], byte, unit);
      // The tag's '>': on this line or a later one.
      f.tagEndLine = f.line;
      std::size_t close = lines[f.line].find('>', byte);
      while (close == std::string::npos &&
             static_cast<std::size_t>(f.tagEndLine + 1) < lines.size()) {
        close = lines[++f.tagEndLine].find('>');
      }
      f.tagEndColumn =
          close == std::string::npos ? f.column : ColumnOf(lines[f.tagEndLine], close, unit);
    }
    found.push_back(f);
  }
  return found;
}

std::optional<Json> EditorClientTest::RunClient(const std::vector<std::string>& words,
                                                const std::vector<std::string>& settings) {
  const std::string description = Write("description.xml", Description());
  const std::string resultPath = dir_.File("result.json");
  std::vector<std::string> environment{"CNCFS_COMMAND=" + ToolPath(),
                                       "CNCFS_DESCRIPTION=" + description,
                                       "CNCFS_RESULT=" + resultPath,
                                       "LC_ALL=C.UTF-8",
                                       "HOME=" + dir_.Path(),
                                       "XDG_CONFIG_HOME=" + dir_.File("config"),
                                       "XDG_STATE_HOME=" + dir_.Path(),
                                       "XDG_CACHE_HOME=" + dir_.File("cache"),
                                       "XDG_DATA_HOME=" + dir_.File("data")};
  environment.insert(environment.end(), settings.begin(), settings.end());
  // The scripts stop waiting after 20 s for each answer; timeout ends an editor that hangs all
  // the same, before the runner's two minutes.
  std::vector<std::string> command{FindProgram("timeout"), "-k", "5", "100"};
  command.insert(command.end(), words.begin(), words.end());
  const Result run =
      RunProcess(command, dir_.File("editor.out"), dir_.File("editor.err"), environment);
  written_ = ReadFile(resultPath);
  std::optional<Json> result = JsonReader(written_).Document();
  if (!result) {
    ADD_FAILURE() << "the client wrote no result (exit status " << run.status << "):\n"
                  << written_ << "\n"
                  << run.out << run.err;
    return std::nullopt;
  }
  // A client can report its own failure in the result file; its message is shown in place of a
  // result the caller would misread.
  if (result->Member("error") != nullptr) {
    ADD_FAILURE() << "the client failed: " << TextOf(result->Member("error")) << "\n"
                  << written_ << "\n"
                  << run.err;
    return std::nullopt;
  }
  // Checked last, so that a missing result or a reported error is named first. A bad exit status
  // fails the test but still returns the result.
  EXPECT_EQ(run.status, 0) << run.err;
  return result;
}

}  // namespace cncfs::test
