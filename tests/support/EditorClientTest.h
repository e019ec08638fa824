// The tests of `cncfs lsp` in real editors: an editor run headless with a client script, which
// writes what it got from the server as JSON, and check's findings of the same text to set
// against the diagnostics the editor shows.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "JsonReader.h"
#include "ToolRun.h"

namespace cncfs::test {

// A program found on the PATH; empty when there is none.
std::string FindProgram(const std::string& name);

// What an editor counts as a column: UTF-16 units (what the protocol counts, and Neovim's client
// with it), or characters (what Emacs counts in a buffer).
enum class ColumnUnit { kUtf16, kCharacter };
// The column, in unit, of the byte bytes into line (UTF-8).
long ColumnOf(const std::string& line, std::size_t bytes, ColumnUnit unit);

// The member of json at the path of names, or null; its text, its number (-1 when missing).
const Json* At(const Json& json, std::initializer_list<const char*> path);
std::string TextOf(const Json* value);
long NumberOf(const Json* value);

// A finding of `cncfs check --json`: line from 0 and the column in an editor's unit, as the
// editor's diagnostic at it has them. Check places a finding at the element's '<' or at the
// attribute's name; the diagnostic's range marks what it concerns, there or after it in the tag:
// the attribute, a token or a variable of its value.
struct EditorFinding {
  std::string severity;  // "error", "warning", "note"
  long line = 0;
  long column = 0;
  std::string message;
  long tagEndLine = 0;  // where the tag that holds the place ends: its '>'
  long tagEndColumn = 0;
  // Whether the range from (line, column) to (endLine, endColumn) lies at the finding: holds its
  // place (or begins just after a '<' there), or lies after the place inside its tag.
  bool AtRange(long startLine, long startColumn, long endLine, long endColumn) const;
};

class EditorClientTest : public ToolTest {
 protected:
  // The description the editors open: a slip on a line of multi-byte characters, the elements
  // the requests are made at.
  static std::string Description();

  // The code of the README's first fence of language (```lua) that holds word; empty when none.
  static std::string ReadmeFence(const std::string& language, const std::string& word);

  // An XML file that is no description (a "root" element, but not at its top level); its path.
  std::string OtherXml();

  // The PATH setting that finds this build's command as `cncfs` first.
  std::string PathWithCommand();

  // check's findings of text saved as a .xml file, in check's order.
  std::vector<EditorFinding> Findings(const std::string& text, ColumnUnit unit);

  // Runs an editor with a client script (words, with the settings added to its environment and
  // CNCFS_COMMAND, CNCFS_DESCRIPTION and CNCFS_RESULT set for the script) on a copy of
  // Description(), and reads the JSON the script wrote. Fails the test, with what the editor
  // printed, when it wrote none, or an object with "error".
  std::optional<Json> RunClient(const std::vector<std::string>& words,
                                const std::vector<std::string>& settings = {});
  std::string written_;  // what the client script wrote
};

}  // namespace cncfs::test
