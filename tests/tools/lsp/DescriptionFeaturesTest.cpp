// The answers of the language server on descriptions: completion by context, hover on elements,
// entries and path variables, definition and references between uuids and their VirtualNames
// entries, document symbols, and check's "did you mean" fixes as code actions, on the text as
// the editor holds it with an analysis that may be of an older text.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "ToolRun.h"
#include "lsp/DescriptionAnalysis.h"
#include "lsp/DescriptionFeatures.h"

namespace cncfs {
namespace {

using tool::lsp::ByteRange;
using tool::lsp::DescriptionAnalysis;

// Analyses the text with default settings, so with no drive map of its own, and with no cancel
// flag. The text is copied into a shared string that the analysis can keep, so a caller may pass a
// temporary.
std::shared_ptr<const DescriptionAnalysis> AnalyzeText(const std::string& text) {
  return tool::lsp::Analyze(std::make_shared<const std::string>(text), {}, nullptr);
}

// A text with the cursor marked by '^': the text without it and the cursor's offset.
struct Marked {
  std::string text;
  // Counts bytes and names the place before the byte it points at: for `V^IRT` the text is VIRT
  // and the offset is that of the I.
  std::size_t offset;
};
Marked Mark(const std::string& marked) {
  // Only the first '^' is taken as the cursor, so a case must hold no other one before it.
  const std::size_t at = marked.find('^');
  EXPECT_NE(at, std::string::npos) << marked;
  return {marked.substr(0, at) + marked.substr(at + 1), at};
}

// Ranges are half-open: end is the first byte behind the part. A begin beyond the text makes
// substr throw, which fails the test that asked.
std::string Slice(const std::string& text, ByteRange range) {
  return text.substr(range.begin, range.end - range.begin);
}

const std::string& Example() {
  // Read once, on the first call, and kept until the program ends. Tests may therefore hold the
  // reference and hand it to another thread.
  static const std::string text = test::ReadFile(test::ExamplePath("controller.xml"));
  return text;
}

// The offset of the first occurrence of what in text, plus ahead.
std::size_t At(const std::string& text, const std::string& what, std::size_t ahead = 0) {
  const std::size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  // The sum is unsigned and wraps, so a negative ahead steps back from the match: -20 becomes a
  // huge number, and adding it to at gives at - 20.
  return at + ahead;
}

// The one small description the cases are built on. Of its three uuids only a has a VirtualNames
// entry, while f and b have none; the completion of entries and the definition test both count on
// that.
const char kSmall[] = R"(<root>
  <dir uuid="a" type="CF" attr="user" path="F:\a">
    <file uuid="f" type="CF" path="F:\a\f.txt"/>
  </dir>
  <container uuid="b" type="VIRT"/>
</root>
<VirtualNames>
  <a textid="TXT_A"/>
</VirtualNames>
)";

std::string Small(const std::string& from, const std::string& to) {
  std::string text = kSmall;
  // Only the first occurrence is changed, so from must be long enough to single out its place:
  // `type="CF"` alone would hit the dir and not the file. If from is absent, the replace below
  // throws, and the case cannot run on an unchanged text.
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// Each case is analysed without its '^' and completed at that offset, so text and analysis agree
// here even where the tag under the cursor is still unfinished.
TEST(DescriptionFeaturesTest, CompletesByContext) {
  const struct Case {
    const char* what;
    std::string marked;
    // Labels that must be among the items; others may come with them. An empty list is stricter:
    // then no item at all may be offered.
    std::vector<std::string> offered;
    std::vector<std::string> notOffered;
    // An empty string means that the item is inserted at the cursor and replaces nothing.
    // Otherwise it is the word begun: in `oem_l^|lng` only oem_l, up to the '|', but in `V^IRT`
    // the whole VIRT, on both sides of the cursor.
    const char* replaced;  // what the first item replaces
  } cases[] = {
      {"a section at the top level", "<root/>\n<^", {"root", "VirtualNames"}, {"dir"}, ""},
      {"an element in a section",
       Small("  <container", "  <^\n  <container"),
       {"dir", "container", "file"},
       {"root"},
       ""},
      {"an element's name begun",
       Small("  <container", "  <con^\n  <container"),
       {"dir", "container", "file"},
       {},
       "con"},
      {"nothing in a file",
       Small(R"(f.txt"/>)", R"(f.txt">
      <^
    </file>)"),
       {},
       {"dir", "file"},
       ""},
      {"attributes in a tag left open",
       Small("  <container", "  <dir uuid=\"n\" ^\n  <container"),
       {"type", "path"},
       {"uuid"},
       ""},
      {"inside a dir", Small("    <file", "    <^\n    <file"), {"file"}, {"root"}, ""},
      {"entries for the uuids without a text id",
       Small("</VirtualNames>", "<^\n</VirtualNames>"),
       {"f", "b"},
       {"a", "dir"},
       ""},
      {"attributes the element lacks",
       Small(R"(<container uuid="b")", R"(<container ^uuid="b")"),
       {"path", "attr", "hide_in_xtm"},
       {"uuid", "type", "textid"},
       ""},
      {"an attribute's name begun",
       Small(R"(<container uuid="b")", R"(<container pa^ uuid="b")"),
       {"path", "input_path"},
       {"uuid"},
       "pa"},
      {"the text id of an entry",
       Small(R"(<a textid="TXT_A"/>)", R"(<a textid="TXT_A"/><b ^/>)"),
       {"textid"},
       {"uuid", "path"},
       ""},
      {"no second text id", Small(R"(<a textid)", R"(<a ^ textid)"), {}, {"textid"}, ""},
      {"attr tokens",
       Small(R"(attr="user")", R"(attr="user|^")"),
       {"system", "oem_high", "oem_low", "root", "lng"},
       {"user"},
       ""},
      {"an attr token begun",
       Small(R"(attr="user")", R"(attr="oem_l^|lng")"),
       {"oem_low"},
       {"lng"},
       "oem_l"},
      {"type words",
       Small(R"(type="VIRT")", R"(type="V^IRT")"),
       {"VIRT", "NCK", "RS232", "DPX"},
       {"user"},
       "VIRT"},
      {"hide_in_xtm values",
       Small(R"(<container uuid="b")", R"(<container hide_in_xtm="^" uuid="b")"),
       {"true", "false"},
       {},
       ""},
      {"variables and drives of path",
       Small(R"(path="F:\a\f.txt")", R"(path="^")"),
       {"$CYCOEMDATA$", "$HMIOEMDATA$", "$TMP$", "$HMIUSERARCHIVE$", "F:\\", "N:\\"},
       {"$HMIVELTRAN$"},
       ""},
      {"variables of input_path",
       Small(R"(path="F:\a\f.txt")", R"(input_path="x\$H^")"),
       {"$HMIOEMDATA$", "$HMIUSERDATA$", "$TMP$"},
       {"$CYCOEMDATA$", "F:\\"},
       "$H"},
      {"variables of def_path",
       Small(R"(path="F:\a\f.txt")", R"(def_path="$^")"),
       {"$HMIVELTRAN$"},
       {"$TMP$"},
       "$"},
      {"nothing in a comment", Small("<root>", "<root><!-- <^ -->"), {}, {"dir", "root"}, ""},
      {"nothing in a uuid", Small(R"(uuid="b")", R"(uuid="b^")"), {}, {"dir", "VIRT"}, ""},
      {"nothing but in a description", "<project>\n  <^\n</project>", {}, {"dir", "root"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Marked m = Mark(c.marked);
    const auto analysis = AnalyzeText(m.text);
    const std::vector<tool::lsp::CompletionItem> items =
        tool::lsp::Complete(m.text, m.offset, analysis.get(), {});
    // The order of the items is not judged, only which labels are there.
    std::set<std::string> labels;
    for (const auto& item : items) {
      labels.insert(item.label);
      EXPECT_FALSE(item.detail.empty()) << item.label;
      // The kinds of completion items in the Language Server Protocol start at 1, so 0 would mean
      // that none was set.
      EXPECT_NE(item.kind, 0);
      // The replaced range has to hold the cursor. For `V^IRT` it begins one byte before the
      // offset and ends three behind it; for a plain insertion both ends equal the offset.
      EXPECT_LE(item.replace.begin, m.offset);
      EXPECT_GE(item.replace.end, m.offset);
    }
    for (const std::string& label : c.offered) EXPECT_EQ(labels.count(label), 1u) << label;
    for (const std::string& label : c.notOffered) EXPECT_EQ(labels.count(label), 0u) << label;
    // The first item stands for the others when the replaced text is compared. Should items be
    // wrongly missing, the label checks above have already failed, and the guard keeps items[0]
    // from being read.
    if (c.offered.empty()) {
      EXPECT_TRUE(items.empty());
    } else if (!items.empty()) {
      EXPECT_EQ(Slice(m.text, items[0].replace), c.replaced);
    }
  }
}

// One analysis of the example serves all cases, and the text hovered over is the very text
// analysed. The next test takes up the case where the two differ.
TEST(DescriptionFeaturesTest, HoverTellsWhatTheLibraryMakesOfIt) {
  const std::string& text = Example();
  const auto analysis = AnalyzeText(text);
  ASSERT_TRUE(analysis);
  const struct Case {
    const char* what;
    std::size_t offset;
    // Each string must occur somewhere in the markdown, in any order. The line break behind
    // "listed at: system, oem_high, oem_low" matters: it proves that the list ends there and that
    // user does not follow.
    std::vector<std::string> said;
    // The text the hover is anchored to: for an element or entry the '<' and the name, not the
    // whole tag; for a path variable the name with both of its '$'.
    const char* range;
  } cases[] = {
      {"a dir of its own level",
       At(text, "<dir uuid=\"1A2B0002-0000-4000-8000-000000000002\"", 2),
       {"**dir**", "device type: NCK", "path: `/nckfs/_N_CMA_DIR`",
        "text id: `TXT_MANUFACTURER_CYCLES`", "logical path: `/TXT_CYCLES/TXT_MANUFACTURER_CYCLES`",
        "own level: oem_low (2)", "listed at: system, oem_high, oem_low\n",
        "not at user: its attr gives it the level oem_low (2)"},
       "<dir"},
      {"a dir inside a container of a lower level",
       At(text, "path=\"$CYCOEMDATA$user\"", -20),
       {"own level: user (3)",
        "not at user: the container `{1A2B0002-0000-4000-8000-000000000001}` "
        "above it is hidden there (its level is oem_low (2))"},
       "<dir"},
      {"on the '<' of a tag",
       At(text, "<file uuid=\"KvOemStartupBmp\""),
       {"path: `/card/oem/telvarion/hmi/ico/startup.bmp`"},
       "<file"},
      {"an element hidden",
       At(text, "hide_in_xtm=\"true\"", 2),
       {"listed at no level: hidden: hide_in_xtm"},
       "<dir"},
      {"an $ICO file",
       At(text, "<file uuid=\"KvOemStartupBmp\"", 3),
       {"path: `/card/oem/telvarion/hmi/ico/startup.bmp`"},
       "<file"},
      {"a path variable",
       At(text, "$CYCOEMDATA$user", 3),
       {"**$CYCOEMDATA$** in path", "expands to `B:\\oem\\telvarion\\hmi\\cycles\\`",
        "after the drive map: `/card/oem/telvarion/hmi/cycles/`",
        "the whole path: `/card/oem/telvarion/hmi/cycles/user`"},
       "$CYCOEMDATA$"},
      {"a VirtualNames entry",
       At(text, "<KvOemLanguages textid", 4),
       {"text id: `TXT_LANGUAGES`", "names the file `{KvOemLanguages}`"},
       "<KvOemLanguages"},
      {"the root section",
       At(text, "<root>", 2),
       {"**root** section", "system: 23, oem_high: 21, oem_low: 15, user: 10"},
       "<root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tool::lsp::HoverText hover = tool::lsp::Hover(text, c.offset, analysis.get(), {});
    // Ends the whole test and not just this case, since nothing below has a meaning without a
    // hover.
    ASSERT_TRUE(hover.found);
    for (const std::string& said : c.said) {
      EXPECT_NE(hover.markdown.find(said), std::string::npos) << said << "\n" << hover.markdown;
    }
    EXPECT_EQ(Slice(text, hover.range), c.range);
  }
  // Between elements, in a comment, in a text that is no description: nothing.
  EXPECT_FALSE(tool::lsp::Hover(text, At(text, "<!-- Programs", 5), analysis.get(), {}).found);
  EXPECT_FALSE(tool::lsp::Hover(text, At(text, "</root>") - 1, analysis.get(), {}).found);
  // Offset 12 is the r of dir, so the cursor is on an element's name. With no analysis given, the
  // text alone must show that it is no description.
  EXPECT_FALSE(tool::lsp::Hover("<project><dir uuid=\"a\"/></project>", 12, nullptr, {}).found);
}

// The text changed since its analysis: an element is still matched to its node, by where it is
// in what the texts share or else by its uuid, and one the analysis does not know is shown as
// the text has it.
TEST(DescriptionFeaturesTest, HoverMatchesTheTextNowToAnOlderAnalysis) {
  // Kept as a std::string because the first case joins it to a literal. The analysis stays the one
  // of this text, while each case hovers over its own newer text.
  const std::string analysed = kSmall;
  const auto analysis = AnalyzeText(analysed);
  ASSERT_TRUE(analysis);
  const struct Case {
    const char* what;
    // The comment line of the first case moves everything by 13 bytes, so the old offsets no
    // longer fit. In the second the type differs from the analysed one, yet the path is still
    // found. In the third the uuid n has no node, and the path is translated from the text.
    std::string now;
    const char* element;
    const char* said;
  } cases[] = {
      {"a line added above", "<!-- new -->\n" + analysed, "<file uuid=\"f\"",
       "path: `/card/oem/telvarion/hmi/a/f.txt`"},
      {"the element's own tag edited",
       Small(R"(<file uuid="f" type="CF")", R"(<file uuid="f" type="NCK")"), "<file uuid=\"f\"",
       "path: `/card/oem/telvarion/hmi/a/f.txt`"},
      {"an element new since",
       Small("  <container", "  <dir uuid=\"n\" type=\"CF\" path=\"$TMP$x\"/>\n  <container"),
       "<dir uuid=\"n\"", "path: `/card/system/tmp/x`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tool::lsp::HoverText hover =
        tool::lsp::Hover(c.now, At(c.now, c.element, 2), analysis.get(), {});
    ASSERT_TRUE(hover.found);
    EXPECT_NE(hover.markdown.find(c.said), std::string::npos) << hover.markdown;
  }
  // This new element has no path to translate either. The hover is still given, and says that the
  // element is not analysed yet.
  const std::string added = Small("  <container", "  <dir uuid=\"n\" type=\"CF\"/>\n  <container");
  EXPECT_NE(tool::lsp::Hover(added, At(added, "<dir uuid=\"n\"", 2), analysis.get(), {})
                .markdown.find("not analysed yet"),
            std::string::npos);
}

TEST(DescriptionFeaturesTest, DefinitionAndReferencesJoinUuidsAndEntries) {
  // A second entry for the same uuid, so that a has one element and two entries and the answers
  // must list both. The null analysis in the calls below shows that the text is enough for them.
  const std::string text = Small("</VirtualNames>", "  <a textid=\"AGAIN\"/>\n</VirtualNames>");
  // Six bytes skip `uuid="`, so this is the value itself; for the entries one byte skips the '<'.
  // These are also the places where the answers' ranges must begin.
  const std::size_t uuid = At(text, "uuid=\"a\"", 6);
  const std::size_t entry = At(text, "<a textid", 1);
  const std::size_t second = At(text, "<a textid=\"AGAIN", 1);
  const auto starts = [](const std::vector<ByteRange>& ranges) {
    std::vector<std::size_t> out;
    for (const ByteRange& range : ranges) out.push_back(range.begin);
    return out;
  };
  using Starts = std::vector<std::size_t>;
  // From a uuid the definition leads to its entries, in the order of the text; from an entry it
  // leads back to the uuid.
  EXPECT_EQ(starts(tool::lsp::Definition(text, uuid, nullptr)), (Starts{entry, second}));
  // The name is one byte long, so entry + 1 is the place just behind it. A cursor at the end of a
  // name still counts as on it.
  EXPECT_EQ(starts(tool::lsp::Definition(text, entry + 1, nullptr)), (Starts{uuid}));
  EXPECT_EQ(starts(tool::lsp::Definition(text, entry - 1, nullptr)), (Starts{uuid}));  // its '<'

  EXPECT_EQ(starts(tool::lsp::References(text, uuid, true, nullptr)),
            (Starts{uuid, entry, second}));
  // The flag says whether the uuid itself is listed with its entries. With false it is left out,
  // wherever the cursor is.
  EXPECT_EQ(starts(tool::lsp::References(text, entry, false, nullptr)), (Starts{entry, second}));
  // An element without an entry has no definition; a type value and text are on no uuid.
  EXPECT_TRUE(tool::lsp::Definition(text, At(text, "uuid=\"b\"", 6), nullptr).empty());
  EXPECT_TRUE(tool::lsp::Definition(text, At(text, "\"VIRT\"", 1), nullptr).empty());
  // Offset 0 is the '<' of the root section, which has no uuid.
  EXPECT_TRUE(tool::lsp::References(text, 0, true, nullptr).empty());
  // The ranges are the uuid and the entry's name.
  EXPECT_EQ(Slice(text, tool::lsp::Definition(text, entry, nullptr)[0]), "a");
  EXPECT_EQ(Slice(text, tool::lsp::Definition(text, uuid, nullptr)[0]), "a");
}

TEST(DescriptionFeaturesTest, SymbolsAreTheElementTree) {
  const std::vector<tool::lsp::Symbol> symbols = tool::lsp::Symbols(kSmall);
  // Each symbol is written as name<parent>kind:detail, so one comparison covers the order, the
  // nesting and the texts. The file f inside a, for instance, gives `f<a>1:file CF F:\a\f.txt`.
  std::vector<std::string> shape;
  for (const auto& symbol : symbols) {
    // A parent is an index into the same list, and the largest std::size_t marks a symbol at the
    // top level. It must be ruled out before it is used as an index.
    const std::string parent =
        symbol.parent == static_cast<std::size_t>(-1) ? "-" : symbols[symbol.parent].name;
    shape.push_back(symbol.name + "<" + parent + ">" + std::to_string(symbol.kind) + ":" +
                    symbol.detail);
    // The Language Server Protocol requires the selection to lie within the range of its symbol.
    EXPECT_LE(symbol.range.begin, symbol.selection.begin);
    EXPECT_GE(symbol.range.end, symbol.selection.end);
  }
  EXPECT_EQ(shape,
            (std::vector<std::string>{"root<->3:section", "a<root>4:dir CF F:\\a",
                                      "f<a>1:file CF F:\\a\\f.txt", "b<root>2:container VIRT",
                                      "VirtualNames<->3:section", "a<VirtualNames>20:TXT_A"}));
  // A text broken while typed still has its outline; no description has none.
  const std::vector<tool::lsp::Symbol> broken =
      tool::lsp::Symbols("<root>\n<dir uuid=\"x\" ty\n<file/>");
  ASSERT_EQ(broken.size(), 3u);
  // The dir's tag is never finished, so it does not take the file as its child: the file hangs
  // below the root section, symbol 0.
  EXPECT_EQ(broken[2].parent, 0u);
  EXPECT_TRUE(tool::lsp::Symbols("<project><dir/></project>").empty());
  // Ten thousand levels deep.
  std::string deep = "<root>";
  for (int i = 0; i < 10000; ++i) deep += "<dir uuid=\"d\" type=\"CF\">";
  for (int i = 0; i < 10000; ++i) deep += "</dir>";
  deep += "</root>";
  const std::vector<tool::lsp::Symbol> nested = tool::lsp::Symbols(deep);
  // The section is symbol 0 and the dirs are 1 to 10000, each the child of the one before it; the
  // innermost dir therefore has parent 9999.
  ASSERT_EQ(nested.size(), 10001u);
  EXPECT_EQ(nested.back().parent, 9999u);
  // Symbol 1 is the outermost dir. Its range takes in its end tag and stops right before
  // `</root>`, which is 7 bytes long.
  EXPECT_EQ(nested[1].range.end, deep.size() - 7);
}

// Each fix, applied, takes away the finding it fixes; it follows the text as it moves, and is
// not offered once what it would change was changed.
TEST(DescriptionFeaturesTest, CodeActionsFixWhatCheckSuggests) {
  const struct Case {
    const char* what;
    // The section's case changes the end tag first and then the 12 letters of the start tag. Its
    // offset, taken from the unchanged text, still holds because the start tag comes before the
    // end tag.
    std::string text;
    const char* code;
    // The word that each edit must write and that the action's title must contain.
    const char* meant;
  } cases[] = {
      {"an attribute", Small(R"(path="F:\a\f.txt")", R"(pth="F:\a\f.txt")"), "unknown-attribute",
       "path"},
      {"a type word", Small(R"(type="VIRT")", R"(type="VIRTT")"), "unknown-type", "VIRT"},
      {"a variable", Small(R"(path="F:\a")", R"(path="$tmp$a")"), "unknown-variable", "$TMP$"},
      {"an entry's attribute", Small(R"(<a textid=)", R"(<a textdi=)"), "unknown-attribute",
       "textid"},
      {"a section's name",
       Small("</VirtualNames>", "</virtualnames>")
           .replace(At(kSmall, "<VirtualNames>") + 1, 12, "virtualnames"),
       "section-ignored", "VirtualNames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto analysis = AnalyzeText(c.text);
    ASSERT_TRUE(analysis);
    const auto& diagnostics = Diagnostics(*analysis);
    const auto found = std::find_if(diagnostics.begin(), diagnostics.end(),
                                    [&c](const auto& d) { return d.code == c.code; });
    ASSERT_NE(found, diagnostics.end());
    // An action names the finding it fixes by its index in the analysis's diagnostics, so the
    // place in that list is what has to match.
    const auto index = static_cast<std::size_t>(found - diagnostics.begin());
    const std::vector<tool::lsp::CodeAction> actions =
        tool::lsp::CodeActions(c.text, found->range, analysis.get());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].diagnostic, index);
    EXPECT_TRUE(actions[0].preferred);
    EXPECT_NE(actions[0].title.find(c.meant), std::string::npos);
    // Applied from the last edit back, so the earlier ranges stay where they are.
    std::string fixed = c.text;
    // Edits may change the length, as pth to path does by one byte, and there can be more than
    // one, as for the two tags of a section. Going forward, the first would displace the ranges
    // after it.
    for (auto edit = actions[0].edits.rbegin(); edit != actions[0].edits.rend(); ++edit) {
      EXPECT_EQ(edit->newText, c.meant);
      fixed.replace(edit->range.begin, edit->range.end - edit->range.begin, edit->newText);
    }
    const auto after = AnalyzeText(fixed);
    ASSERT_TRUE(after);
    // Only the kind that was fixed must be gone.
    for (const auto& d : Diagnostics(*after)) EXPECT_NE(d.code, c.code) << d.message;
    // Elsewhere in the text: no action. The text grown above: the action moves with it.
    EXPECT_TRUE(tool::lsp::CodeActions(c.text, {0, 0}, analysis.get()).empty());
    const std::string grown = "<!-- a comment -->\n" + c.text;
    // The added comment is 18 bytes and its line break makes 19. The analysis still knows the old
    // offsets, so both the matching of the range asked for and the edits returned must be moved by
    // 19.
    const ByteRange moved{found->range.begin + 19, found->range.end + 19};
    const auto shifted = tool::lsp::CodeActions(grown, moved, analysis.get());
    ASSERT_EQ(shifted.size(), 1u);
    EXPECT_EQ(shifted[0].edits[0].range.begin, actions[0].edits[0].range.begin + 19);
    // The word itself retyped: the fix no longer fits.
    std::string retyped = c.text;
    // One byte is overwritten by one byte, so no offset moves. Only comparing the word now in the
    // text with the one analysed can show that the fix has lost its target.
    retyped.replace(actions[0].edits[0].range.begin, 1, "#");
    EXPECT_TRUE(tool::lsp::CodeActions(retyped, found->range, analysis.get()).empty());
  }
  // The fixes come from the analysis's findings, so without an analysis there are none to offer.
  EXPECT_TRUE(tool::lsp::CodeActions(kSmall, {0, 10}, nullptr).empty());
}

// The features answer on one thread while analyses run on another, as the server has them: they
// touch nothing of the library's process-wide state.
TEST(DescriptionFeaturesTest, AnswersWhileAnotherThreadAnalyses) {
  const std::string& text = Example();
  const auto analysis = AnalyzeText(text);
  ASSERT_TRUE(analysis);
  std::atomic<bool> done{false};
  // The worker uses done by reference, so it has to be joined before this function ends.
  std::thread worker([&done, &text] {
    for (int round = 0; round < 5; ++round) {
      // A display name for no element: one warning.
      const auto again = AnalyzeText(text + "<VirtualNames><x" + std::to_string(round) +
                                     " textid=\"T\"/></VirtualNames>\n");
      // Exactly one finding also means that the example itself has none.
      EXPECT_TRUE(again && Diagnostics(*again).size() == 1);
    }
    done = true;
  });
  // Eight bytes in lies inside the name $CYCOEMDATA$, a place where both hover and completion have
  // something to say.
  const std::size_t dir = At(text, "path=\"$CYCOEMDATA$user\"", 8);
  std::size_t answers = 0;
  // The second condition makes sure of at least one round of answers, even if the worker is done
  // before the loop begins.
  while (!done || answers == 0) {
    // EXPECT and not ASSERT: an ASSERT would leave the function before the join, and destroying a
    // thread that is still joinable ends the program.
    EXPECT_TRUE(tool::lsp::Hover(text, dir, analysis.get(), {}).found);
    EXPECT_FALSE(tool::lsp::Complete(text, dir, analysis.get(), {}).empty());
    ++answers;
  }
  worker.join();
}

// Every feature at every place of the example, and of the example cut short as while it is typed
// with the analysis of the whole: the answers' ranges lie in the text.
TEST(DescriptionFeaturesTest, EveryPlaceOfWholeAndBrokenTextsIsAnswered) {
  const std::string& whole = Example();
  const auto analysis = AnalyzeText(whole);
  ASSERT_TRUE(analysis);
  const auto inside = [](const std::string& text, ByteRange range) {
    // An empty range at the very end of the text is allowed, as it is where something typed there
    // is inserted.
    return range.begin <= range.end && range.end <= text.size();
  };
  // Starts with the whole text and takes 211 bytes off each time. The test before the subtraction
  // keeps the unsigned value from wrapping: 1000 goes to 789, 578, 367, 156 and then 0, which ends
  // the loop.
  for (std::size_t cut = whole.size(); cut > 0; cut = cut > 211 ? cut - 211 : 0) {
    const std::string text = whole.substr(0, cut);
    SCOPED_TRACE(cut);
    // The whole text is tried at each offset, a cut one at every fifth, which keeps the number of
    // calls down.
    const std::size_t step = cut == whole.size() ? 1 : 5;
    // The end of the text counts as a place too, since a cursor can stand behind the last byte.
    for (std::size_t offset = 0; offset <= text.size(); offset += step) {
      // The analysis is of the whole example, so it knows elements that lie beyond the cut. Its
      // offsets must not reach the answers unless they fit the shorter text.
      for (const auto& item : tool::lsp::Complete(text, offset, analysis.get(), {})) {
        ASSERT_TRUE(inside(text, item.replace)) << offset;
      }
      const tool::lsp::HoverText hover = tool::lsp::Hover(text, offset, analysis.get(), {});
      if (hover.found) {
        ASSERT_TRUE(inside(text, hover.range)) << offset;
      }
      for (const ByteRange& range : tool::lsp::Definition(text, offset, analysis.get())) {
        ASSERT_TRUE(inside(text, range)) << offset;
      }
      for (const ByteRange& range : tool::lsp::References(text, offset, true, analysis.get())) {
        ASSERT_TRUE(inside(text, range)) << offset;
      }
      for (const auto& action : tool::lsp::CodeActions(text, {offset, offset}, analysis.get())) {
        for (const auto& edit : action.edits) ASSERT_TRUE(inside(text, edit.range)) << offset;
      }
    }
    for (const auto& symbol : tool::lsp::Symbols(text)) {
      ASSERT_TRUE(inside(text, symbol.range));
      // A parent is an index among the symbols and cut is a number of bytes. Each element takes up
      // more than one byte, so a valid index is always below cut.
      ASSERT_TRUE(symbol.parent == static_cast<std::size_t>(-1) || symbol.parent < cut);
    }
  }
}

}  // namespace
}  // namespace cncfs
