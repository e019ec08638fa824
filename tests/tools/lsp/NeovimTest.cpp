// `cncfs lsp` in a real editor: Debian's Neovim, headless, with its built-in client driven by
// neovim_client.lua, opens a description with a slip in it, and what the client got is compared
// with what the command says of the same text: the diagnostics with `cncfs check --json` (message,
// severity, and the range at the finding's place, in the client's UTF-16 columns), hover,
// completion, definition and references at places the script finds by their text, the outline,
// the quick fix applied by the client, and a slip typed in a burst of keystrokes; and the README's
// configuration for Neovim at work. Skipped, saying so, on a machine without Neovim
// (scripts/setup.sh editors installs it).
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "EditorClientTest.h"

namespace cncfs {
namespace {

using test::At;
using test::ColumnUnit;
using test::Json;

long NumberAt(const Json& json, std::initializer_list<const char*> path) {
  return test::NumberOf(At(json, path));
}

class NeovimTest : public test::EditorClientTest {
 protected:
  // The diagnostics the client got for text are check's findings of the same text: the same
  // messages in the same order, the same severities, each range at its finding's place (in
  // UTF-16 units).
  void ExpectDiagnosticsOfCheck(const Json* publication, const std::string& text) {
    ASSERT_NE(publication, nullptr);
    const Json* diagnostics = publication->Member("diagnostics");
    ASSERT_NE(diagnostics, nullptr);
    const std::vector<test::EditorFinding> findings = Findings(text, ColumnUnit::kUtf16);
    ASSERT_EQ(diagnostics->items.size(), findings.size()) << written_;
    for (std::size_t i = 0; i < findings.size(); ++i) {
      const test::EditorFinding& finding = findings[i];
      const Json& diagnostic = diagnostics->items[i];
      SCOPED_TRACE(finding.message);
      EXPECT_EQ(test::TextOf(diagnostic.Member("message")), finding.message);
      EXPECT_EQ(NumberAt(diagnostic, {"severity"}), finding.severity == "error"     ? 1
                                                    : finding.severity == "warning" ? 2
                                                                                    : 3);
      EXPECT_EQ(test::TextOf(diagnostic.Member("source")), "cncfs");
      EXPECT_TRUE(finding.AtRange(NumberAt(diagnostic, {"range", "start", "line"}),
                                  NumberAt(diagnostic, {"range", "start", "character"}),
                                  NumberAt(diagnostic, {"range", "end", "line"}),
                                  NumberAt(diagnostic, {"range", "end", "character"})))
          << "check's place " << finding.line << ":" << finding.column << "\n"
          << written_;
    }
  }
};

TEST_F(NeovimTest, ServesADescriptionAsTheEditorHoldsIt) {
  const std::string nvim = test::FindProgram("nvim");
  if (nvim.empty()) {
    GTEST_SKIP() << "Neovim is not installed (scripts/setup.sh editors installs it): the test of "
                    "the language server in a real editor is skipped";
  }
  const std::string original = Description();
  ASSERT_FALSE(original.empty());
  const std::optional<Json> result =
      RunClient({nvim, "--headless", "--clean", "-u", "NONE", "-i", "NONE", "-n", "-c",
                 "luafile " CNCFS_LSP_TEST_DIR "/neovim_client.lua"});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(test::TextOf(result->Member("encoding")), "utf-16");  // all that Neovim 0.7 speaks

  // The diagnostics of the file as opened: the slip on the line of multi-byte characters.
  const Json* opened = result->Member("opened");
  ExpectDiagnosticsOfCheck(opened, original);
  ASSERT_NE(At(*opened, {"diagnostics"}), nullptr);
  EXPECT_EQ(At(*opened, {"diagnostics"})->items.size(), 1u);

  // Hover on the tag of an element: what the library makes of it, over the tag; on the line of
  // multi-byte characters too, where UTF-16 columns and bytes part; on a path variable.
  const struct HoverCase {
    long line;                       // 0-based, of the element's tag
    std::vector<std::string> shows;  // what the hover's text holds
  } kHovers[] = {
      {4, {"dir", "NCK", "/nckfs/_N_MPF_DIR", "TXT_PART_PROGRAMS"}},
      {7, {"dir", "CF", "TXT_OEM_CYCLES"}},
      {8, {"B:\\system\\tmp\\"}},  // what $TMP$ expands to
  };
  const Json* hovers = result->Member("hover");
  ASSERT_NE(hovers, nullptr);
  ASSERT_EQ(hovers->items.size(), std::size(kHovers));
  for (std::size_t i = 0; i < std::size(kHovers); ++i) {
    SCOPED_TRACE("hover on line " + std::to_string(kHovers[i].line));
    const Json& hover = hovers->items[i];
    EXPECT_EQ(NumberAt(hover, {"position", "line"}), kHovers[i].line);
    const std::string shown = test::TextOf(At(hover, {"answer", "contents", "value"}));
    for (const std::string& part : kHovers[i].shows) {
      EXPECT_NE(shown.find(part), std::string::npos) << part << " not in:\n" << shown;
    }
    const Json* range = At(hover, {"answer", "range"});
    if (range != nullptr) {
      const long character = NumberAt(hover, {"position", "character"});
      EXPECT_EQ(NumberAt(*range, {"start", "line"}), kHovers[i].line);
      EXPECT_LE(NumberAt(*range, {"start", "character"}), character);
      EXPECT_GE(NumberAt(*range, {"end", "character"}), character);
    }
  }

  // Completion in an empty attr value: the level names and the other tokens.
  std::set<std::string> labels;
  const Json* completion = At(*result, {"completion", "labels"});
  ASSERT_NE(completion, nullptr);
  for (const Json& label : completion->items) labels.insert(label.text);
  for (const char* token : {"system", "oem_high", "oem_low", "user", "root", "lng"}) {
    EXPECT_EQ(labels.count(token), 1u) << token;
  }
  const Json* details = At(*result, {"completion", "details"});  // each with a one-line detail
  ASSERT_NE(details, nullptr);
  for (const Json& detail : details->items) {
    EXPECT_FALSE(detail.text.empty());
    EXPECT_EQ(detail.text.find('\n'), std::string::npos) << detail.text;
  }

  // From the uuid of the element on line 7 to its text id on line 13, from the entry on line 12
  // to the element on line 4; the references of that entry: the entry and the element.
  const auto lines = [](const Json* locations) {
    std::vector<long> found;
    for (const Json& location : locations != nullptr ? locations->items : std::vector<Json>{}) {
      EXPECT_EQ(NumberAt(location, {"range", "start", "line"}),
                NumberAt(location, {"range", "end", "line"}));
      found.push_back(NumberAt(location, {"range", "start", "line"}));
    }
    return found;
  };
  EXPECT_EQ(lines(At(*result, {"definition", "fromElement"})), std::vector<long>{13});
  EXPECT_EQ(lines(At(*result, {"definition", "fromEntry"})), std::vector<long>{4});
  const std::vector<long> references = lines(result->Member("references"));
  EXPECT_EQ(std::set<long>(references.begin(), references.end()), (std::set<long>{4, 12}));

  // The outline holds each of the four elements, the file one level below its directory.
  const Json* symbols = result->Member("symbols");
  ASSERT_NE(symbols, nullptr);
  std::vector<std::pair<long, long>> elementDepths;  // (line, depth) of the symbols on them
  std::vector<std::string> names;
  for (const Json& symbol : symbols->items) {
    const long line = test::NumberOf(symbol.Member("line"));
    if (line == 4 || line == 5 || line == 7 || line == 8) {
      elementDepths.emplace_back(line, test::NumberOf(symbol.Member("depth")));
      names.push_back(test::TextOf(symbol.Member("name")));
    }
  }
  ASSERT_EQ(elementDepths.size(), 4u) << written_;
  const std::vector<std::string> originalLines = test::Lines(original);
  for (std::size_t i = 0; i < names.size(); ++i) {  // each named by its uuid or its text id
    const std::string& line = originalLines[elementDepths[i].first];
    EXPECT_NE(line.find(names[i]), std::string::npos) << names[i];
  }
  EXPECT_EQ(elementDepths[1].second, elementDepths[0].second + 1);  // the file inside the dir
  EXPECT_EQ(elementDepths[2].second, elementDepths[0].second);
  EXPECT_EQ(elementDepths[3].second, elementDepths[0].second);

  // The quick fix check suggests, applied by the client: the variable in its case, and no
  // diagnostic left.
  const Json* actions = result->Member("actions");
  ASSERT_NE(actions, nullptr);
  ASSERT_FALSE(actions->items.empty());
  EXPECT_NE(actions->items[0].text.find("$HMIOEMDATA$"), std::string::npos)
      << actions->items[0].text;
  const std::string fixed = test::TextOf(result->Member("fixedText"));
  EXPECT_EQ(fixed, test::ReplaceAll(original, "$hmioemdata$", "$HMIOEMDATA$"));
  ExpectDiagnosticsOfCheck(result->Member("fixed"), fixed);
  EXPECT_GT(NumberAt(*result, {"fixed", "version"}), NumberAt(*opened, {"version"}));

  // The slip typed afterwards: the diagnostics of the last version, as check finds them.
  const std::string typed = test::TextOf(result->Member("typedText"));
  EXPECT_EQ(typed, test::ReplaceAll(fixed, "type=\"CF\" attr=\"\"", "type=\"CFXY\" attr=\"\""));
  ExpectDiagnosticsOfCheck(result->Member("typed"), typed);
  ASSERT_NE(At(*result, {"typed", "diagnostics"}), nullptr);
  EXPECT_EQ(At(*result, {"typed", "diagnostics"})->items.size(), 1u);

  // Stopped as the client stops it: shutdown, then exit, and the exit status 0.
  EXPECT_EQ(NumberAt(*result, {"exit", "code"}), 0);
}

// The README's configuration for Neovim 0.7, read from the README as Neovim's init.lua, with
// `cncfs` on the PATH: it attaches the server to a description, which gets check's findings as
// Neovim's diagnostics, hover on K and completion through omnifunc; and not to an XML file that
// is no description.
TEST_F(NeovimTest, TheReadmesConfigurationAttachesToDescriptionsOnly) {
  const std::string nvim = test::FindProgram("nvim");
  if (nvim.empty()) {
    GTEST_SKIP() << "Neovim is not installed (scripts/setup.sh editors installs it): the test of "
                    "the README's configuration in it is skipped";
  }
  const std::string configuration = ReadmeFence("lua", "vim.lsp.start_client");
  ASSERT_FALSE(configuration.empty()) << "the README shows no configuration with start_client";
  const std::optional<Json> result =
      RunClient({nvim, "--headless", "--clean", "-u", Write("init.lua", configuration), "-i",
                 "NONE", "-n", "-c", "luafile " CNCFS_LSP_TEST_DIR "/neovim_readme.lua"},
                {"CNCFS_OTHER=" + OtherXml(), PathWithCommand()});
  ASSERT_TRUE(result.has_value());

  const auto texts = [](const Json* list) {
    std::vector<std::string> found;
    for (const Json& item : list != nullptr ? list->items : std::vector<Json>{}) {
      found.push_back(item.text);
    }
    return found;
  };
  EXPECT_EQ(texts(At(*result, {"description", "clients"})), std::vector<std::string>{"cncfs"});
  std::vector<std::string> messages;
  for (const test::EditorFinding& finding : Findings(Description(), ColumnUnit::kUtf16)) {
    messages.push_back(finding.message);
  }
  EXPECT_EQ(texts(At(*result, {"description", "messages"})), messages);
  EXPECT_EQ(test::TextOf(At(*result, {"description", "omnifunc"})), "v:lua.vim.lsp.omnifunc");
  ASSERT_NE(At(*result, {"description", "hover"}), nullptr);
  EXPECT_TRUE(At(*result, {"description", "hover"})->boolean);
  EXPECT_TRUE(texts(At(*result, {"other", "clients"})).empty()) << written_;
}

}  // namespace
}  // namespace cncfs
