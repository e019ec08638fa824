// The analysis of a text as an editor holds it: its diagnostics are check's findings of the same
// bytes saved as a .xml file, each at the range it concerns; what the library lists of each node
// at the levels 0 to 3; texts that are no description; cancellation; many threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "JsonReader.h"
#include "TempDir.h"
#include "ToolRun.h"
#include "common/TextOutput.h"
#include "lsp/DescriptionAnalysis.h"
#include "lsp/DescriptionOutline.h"

namespace cncfs {
namespace {

using tool::Finding;
using tool::lsp::Analyze;
using tool::lsp::ByteRange;
using tool::lsp::DescriptionAnalysis;
using tool::lsp::DescriptionOutline;

std::shared_ptr<const DescriptionAnalysis> AnalyzeText(const std::string& text,
                                                       const std::string& driveMap = "") {
  tool::lsp::AnalysisSettings settings;
  settings.driveMapPath = driveMap;
  return Analyze(std::make_shared<const std::string>(text), settings, nullptr);
}

// The byte offset of a line and column from 1, as check counts them (bytes; lines end at "\n").
std::size_t OffsetOf(const std::string& text, long long line, long long column) {
  std::size_t at = 0;
  for (long long l = 1; l < line; ++l) at = text.find('\n', at) + 1;
  return at + static_cast<std::size_t>(column - 1);
}

const char* SeverityWord(Finding::Severity severity) {
  return severity == Finding::Severity::kError     ? "error"
         : severity == Finding::Severity::kWarning ? "warning"
                                                   : "note";
}

// A description of every kind of element, into which each case plants its mistake.
const std::string kBase = R"(<?xml version="1.0"?>
<root>
  <dir uuid="d1" type="NCK" attr="user" path="N:\MPF">
    <file uuid="f1" type="NCK" attr="user" path="N:\MPF\A.MPF"/>
  </dir>
  <container uuid="c1" type="VIRT" attr="oem_low">
    <dir uuid="d2" type="CF" path="$HMIOEMDATA$data"/>
  </container>
</root>
<VirtualNames>
  <d1 textid="TXT_D1"/>
</VirtualNames>
)";

std::string Plant(const std::string& from, const std::string& to) {
  const std::size_t at = kBase.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  std::string text = kBase;
  return text.replace(at, from.size(), to);
}

class DescriptionAnalysisTest : public test::ToolTest {};

// The diagnostics of each text are check's findings of the text saved as a file, in its order,
// of its severities and messages; each lies where check places its finding: the place is inside
// the range, or the range is inside the attribute that begins at the place (a token or a
// variable of its value), or inside the tag that begins there (the attribute of the element
// that the finding is about).
TEST_F(DescriptionAnalysisTest, DiagnosticsAreChecksFindingsAtTheirPlaces) {
  const struct Case {
    const char* what;
    const char* code;  // the kind planted, which the diagnostics hold; null for none
    std::string text;
  } cases[] = {
      {"example", nullptr, test::ReadFile(test::ExamplePath("controller.xml"))},
      {"no mistake", nullptr, kBase},
      {"unknown attribute", "unknown-attribute", Plant(R"(path="N:\MPF">)", R"(pth="N:\MPF">)")},
      {"unknown type", "unknown-type", Plant(R"(type="VIRT")", R"(type="VIRTT")")},
      {"unknown tokens", "unknown-token",
       Plant(R"(attr="oem_low")", R"(attr="oem_lo|lng|usr|usr")")},
      {"unknown variable", "unknown-variable",
       Plant("$HMIOEMDATA$data", "$hmioemdata$data\\$TMP$")},
      {"hide value", "hide-value",
       Plant(R"(<dir uuid="d2")", R"(<dir hide_in_xtm="yes" uuid="d2")")},
      {"no uuid", "lacks-uuid-or-type", Plant(R"(uuid="f1" )", "")},
      {"empty type", "lacks-uuid-or-type", Plant(R"(type="CF")", R"(type="")")},
      {"unknown element", "unknown-element", Plant("<file uuid=\"f1\"", "<fiel uuid=\"f1\"")},
      {"repeated id", "repeated-id", Plant(R"(uuid="d2")", R"(uuid="d1")")},
      {"repeated attribute", "repeated-attribute",
       Plant(R"(attr="user" path)", R"(attr="user" attr="system" path)")},
      {"root on file", "root-on-file",
       Plant(R"(<file uuid="f1" type="NCK" attr="user")",
             R"(<file uuid="f1" type="NCK" attr="user|root")")},
      {"children of file", "children-of-file",
       Plant(R"(A.MPF"/>)", R"(A.MPF"><file uuid="x" type="CF"/></file>)")},
      {"section in other case", "section-ignored",
       Plant("<VirtualNames>\n  <d1 textid=\"TXT_D1\"/>\n</VirtualNames>",
             "<virtualnames>\n  <d1 textid=\"TXT_D1\"/>\n</virtualnames>")},
      {"name for no element", "name-for-no-element",
       Plant(R"(<d1 textid)", R"(<zz textid="T"/><d1 textid)")},
      {"repeated name", "repeated-name",
       Plant(R"(<d1 textid="TXT_D1"/>)", R"(<d1 textid="A"/><d1 textid="B"/>)")},
      {"unknown entry attribute", "unknown-attribute", Plant(R"(<d1 textid=)", R"(<d1 textdi=)")},
      {"drive not in map", "drive-not-in-map",
       Plant(R"(path="N:\MPF\A.MPF")", R"(path="Q:\x\A.MPF")")},
      {"no drive", "no-drive", Plant(R"(path="N:\MPF\A.MPF")", R"(path="A.MPF")")},
      {"sibling name", "sibling-name",
       Plant(R"(A.MPF"/>)", R"(A.MPF"/><file uuid="f2" type="NCK" path="N:\MPF\A.MPF"/>)")},
      {"quote missing", "quote-missing",
       Plant(R"(attr="user" path="N:\MPF")", R"(attr="user path="N:\MPF")")},
      {"never closed", "never-closed", Plant("</VirtualNames>\n", "")},
      {"end tag mismatch", "end-tag-mismatch",
       Plant("  </dir>\n  <container", "  </dri>\n  <container")},
      {"syntax error", "syntax-error", Plant(R"(<dir uuid="d2")", R"(<dir uuid="d2" <)")},
      {"text after last", "text-after-last", kBase + "trailing words\n"},
      {"comment takes a tag", "comment-takes-tag",
       Plant("<container", "<!-- <dir uuid=\"x\"> --> <container")},
      {"no root section", "no-root-section", "<VirtualNames><a textid=\"T\"/></VirtualNames>\n"},
      {"multi-byte characters and CRLF", "unknown-type",
       "<root>\r\n<!-- Grüße \xe2\x82\xac -->\r\n<dir uuid=\"\xc3\xa9t\xc3\xa9\" type=\"CFF\"/>\r\n"
       "</root>\r\n"},
      {"bytes that are not UTF-8", "unknown-type",
       "<root><dir uuid=\"\xff\xfe\" type=\"C\xe9\"/></root>"},
      {"empty", nullptr, "<root/>"},
  };
  for (const Case& c : cases) {
    const std::string& text = c.text;
    SCOPED_TRACE(c.what);
    const auto analysis = AnalyzeText(text);
    ASSERT_TRUE(analysis);
    EXPECT_TRUE(IsDescription(*analysis));
    const std::string file = dir_.Write("d.xml", text);
    const Result r = Run({"check", "--json", file});
    const std::optional<test::Json> json = test::JsonReader(r.out).Document();
    ASSERT_TRUE(json) << r.out;
    ASSERT_EQ(json->items.size(), 1u);
    const test::Json& findings = *json->items[0].Member("findings");
    const auto& diagnostics = Diagnostics(*analysis);
    ASSERT_EQ(diagnostics.size(), findings.items.size()) << r.out;
    const DescriptionOutline outline(text);
    const bool planted = std::any_of(diagnostics.begin(), diagnostics.end(), [&c](const auto& d) {
      return c.code != nullptr && d.code == c.code;
    });
    EXPECT_EQ(planted, c.code != nullptr);
    if (c.code == nullptr) {
      EXPECT_TRUE(diagnostics.empty());
    }
    for (std::size_t i = 0; i < diagnostics.size(); ++i) {
      const test::Json& finding = findings.items[i];
      const tool::lsp::Diagnostic& diagnostic = diagnostics[i];
      EXPECT_EQ(SeverityWord(diagnostic.severity), finding.Member("severity")->text);
      // check's JSON, as the server's, has malformed UTF-8 replaced.
      EXPECT_EQ(tool::WellFormedUtf8(diagnostic.message), finding.Member("message")->text);
      EXPECT_FALSE(diagnostic.code.empty());
      EXPECT_LE(diagnostic.range.begin, diagnostic.range.end);
      EXPECT_LE(diagnostic.range.end, text.size());
      const test::Json* line = finding.Member("line");
      if (line == nullptr) {
        EXPECT_EQ(diagnostic.range.begin, 0u);
        EXPECT_EQ(diagnostic.range.end, 0u);
        continue;
      }
      const std::size_t at = OffsetOf(text, line->number, finding.Member("column")->number);
      const ByteRange range = diagnostic.range;
      bool inAttribute = false;
      const uint32_t tag = outline.TagAt(at);
      const uint32_t starting = outline.StartingAt(at);
      if (starting != DescriptionOutline::kNone) {
        const DescriptionOutline::Element& element = outline.Elements()[starting];
        inAttribute = range.begin >= element.tagBegin && range.end <= element.tagEnd;
      }
      if (tag != DescriptionOutline::kNone) {
        const DescriptionOutline::Element& element = outline.Elements()[tag];
        for (uint32_t a = 0; a < element.attributeCount; ++a) {
          const DescriptionOutline::Attribute& attribute = *outline.AttributeOf(element, a);
          inAttribute = inAttribute || (attribute.nameBegin == at && range.begin >= at &&
                                        range.end <= attribute.Whole().end);
        }
      }
      const bool inside = (range.begin <= at && at < range.end) ||
                          (range.begin == at && range.end == at && at == text.size());
      EXPECT_TRUE(inside || inAttribute)
          << diagnostic.message << " at " << at << ", range " << range.begin << "-" << range.end;
    }
  }
}

// The range of each kind of finding: the part of the text the finding is about.
TEST_F(DescriptionAnalysisTest, RangesMarkWhatTheFindingConcerns) {
  const struct Case {
    std::string text;
    const char* code;
    const char* marked;
  } cases[] = {
      {Plant(R"(path="N:\MPF">)", R"(pth="N:\MPF">)"), "unknown-attribute", "pth"},
      {Plant(R"(type="VIRT")", R"(type="VIRTT")"), "unknown-type", "VIRTT"},
      {Plant(R"(attr="oem_low")", R"(attr="oem_low|usr")"), "unknown-token", "usr"},
      {Plant("$HMIOEMDATA$data", "x$hmioemdata$data"), "unknown-variable", "$hmioemdata$"},
      {Plant(R"(<dir uuid="d2")", R"(<dir hide_in_xtm="yes" uuid="d2")"), "hide-value", "yes"},
      {Plant(R"(uuid="d2")", R"(uuid="d1")"), "repeated-id", "d1"},
      {Plant(R"(path="N:\MPF\A.MPF")", R"(path="Q:\x\A.MPF")"), "drive-not-in-map",
       R"(Q:\x\A.MPF)"},
      {Plant("<file uuid=\"f1\"", "<fiel uuid=\"f1\""), "unknown-element", "<fiel"},
      {Plant(R"(<d1 textid)", R"(<zz textid="T"/><d1 textid)"), "name-for-no-element", "<zz"},
      {Plant(R"(type="CF")", R"(type="")"), "lacks-uuid-or-type", R"(type="")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const auto analysis = AnalyzeText(c.text);
    ASSERT_TRUE(analysis);
    bool found = false;
    for (const auto& diagnostic : Diagnostics(*analysis)) {
      if (diagnostic.code != c.code) continue;
      found = true;
      EXPECT_EQ(
          c.text.substr(diagnostic.range.begin, diagnostic.range.end - diagnostic.range.begin),
          c.marked);
    }
    EXPECT_TRUE(found);
  }
}

TEST_F(DescriptionAnalysisTest, OnlyATextWithARootOrVirtualNamesSectionIsADescription) {
  const struct Case {
    const char* text;
    bool description;
  } cases[] = {
      {"<root/>", true},
      {"<?xml version=\"1.0\"?>\n<!-- a comment -->\n<VirtualNames/>", true},
      {"<project><root/></project>", false},
      {"<Root/>", false},
      {"", false},
      {"plain text, no markup", false},
      {"<html><body>root</body></html>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto analysis = AnalyzeText(c.text);
    ASSERT_TRUE(analysis);
    EXPECT_EQ(IsDescription(*analysis), c.description);
    if (!c.description) {
      EXPECT_TRUE(Diagnostics(*analysis).empty());
    }
    EXPECT_EQ(AnalysedText(*analysis), c.text);
  }
}

// What the library lists of each node: the levels and the record of the lowest, or why no
// level lists it.
TEST_F(DescriptionAnalysisTest, KnowsWhatEachLevelListsOfEachNode) {
  const std::string text = Plant("</container>", R"(  <dir uuid="h" type="CF" hide_in_xtm="true"/>
  </container>)");
  const auto analysis = AnalyzeText(text);
  ASSERT_TRUE(analysis);
  const auto node = [&](const char* uuid) {
    const std::vector<uint32_t> nodes = analysis->NodesOf(uuid);
    EXPECT_EQ(nodes.size(), 1u) << uuid;
    return nodes.empty() ? DescriptionAnalysis::kNone : nodes[0];
  };
  // f1: user (3) inside user; d2: everybody inside oem_low (2).
  EXPECT_EQ(analysis->Levels(node("d1")), 0b1111);
  EXPECT_EQ(analysis->Levels(node("d2")), 0b0111);
  EXPECT_EQ(analysis->Levels(node("c1")), 0b0111);
  tool::MarkedRecord record;
  ASSERT_TRUE(analysis->RecordOf(node("f1"), &record));
  EXPECT_EQ(record.id, "{f1}");
  EXPECT_EQ(record.path, "/nckfs/_N_MPF_DIR/A._N_MPF_DIR");
  EXPECT_EQ(record.logicalPath, "/TXT_D1/");
  ASSERT_TRUE(analysis->RecordOf(node("d2"), &record));
  EXPECT_EQ(record.path, "/card/oem/telvarion/hmi/data");
  EXPECT_EQ(record.accessLevel, 7);
  EXPECT_FALSE(analysis->RecordOf(node("h"), &record));
  EXPECT_NE(analysis->Reason(node("h")).find("hide_in_xtm"), std::string_view::npos);
  EXPECT_TRUE(analysis->Reason(node("d1")).empty());
  // A VirtualNames entry is no element: no record, no reason.
  const uint32_t entry = analysis->NodeAt(text.find("<d1 textid"));
  ASSERT_NE(entry, DescriptionAnalysis::kNone);
  EXPECT_TRUE(analysis->Reason(entry).empty());
}

// A text nested ten thousand levels deep is scanned and analysed without running out of stack.
TEST_F(DescriptionAnalysisTest, DeepNestingIsAnalysed) {
  std::string text = "<root>";
  constexpr int kDepth = 10000;
  for (int i = 0; i < kDepth; ++i) text += "<dir uuid=\"u" + std::to_string(i) + "\" type=\"CF\">";
  for (int i = 0; i < kDepth; ++i) text += "</dir>";
  text += "</root>\n";
  const auto analysis = AnalyzeText(text);
  ASSERT_TRUE(analysis);
  EXPECT_TRUE(IsDescription(*analysis));
  const std::string file = dir_.Write("deep.xml", text);
  const Result r = Run({"check", "--json", file});
  const std::optional<test::Json> json = test::JsonReader(r.out).Document();
  ASSERT_TRUE(json);
  EXPECT_EQ(Diagnostics(*analysis).size(), json->items[0].Member("findings")->items.size());
}

TEST_F(DescriptionAnalysisTest, ACancelledAnalysisGivesNothing) {
  const std::atomic<bool> cancelled{true};
  EXPECT_FALSE(Analyze(std::make_shared<const std::string>(kBase), {}, &cancelled));
  // Cancelled while it runs, from another thread: it ends, with nothing or with everything.
  std::string large = "<root>";
  for (int i = 0; i < 20000; ++i) large += "<dir uuid=\"u" + std::to_string(i) + "\" type=\"CF\"/>";
  large += "</root>";
  std::atomic<bool> later{false};
  std::thread canceller([&later] { later = true; });
  const auto analysis = Analyze(std::make_shared<const std::string>(large), {}, &later);
  canceller.join();
  if (analysis) {
    EXPECT_EQ(analysis->nodes.size(), 20001u);
  }
}

// Analyses on several threads at once share the library one at a time, and each is of its text.
TEST_F(DescriptionAnalysisTest, AnalysesOnManyThreadsAreEachOfTheirText) {
  std::vector<std::thread> threads;
  std::vector<std::size_t> counts(6);
  for (std::size_t t = 0; t < counts.size(); ++t) {
    threads.emplace_back([t, &counts] {
      std::string text = "<root>";
      for (std::size_t i = 0; i <= t; ++i) text += "<dir uuid=\"u\" type=\"CFF\"/>";
      text += "</root>";
      for (int round = 0; round < 3; ++round) {
        const auto analysis = AnalyzeText(text);
        counts[t] = analysis ? Diagnostics(*analysis).size() : 0;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < counts.size(); ++t) {
    // Each dir's unknown type; each but the first repeats the id.
    EXPECT_EQ(counts[t], (t + 1) + t) << t;
  }
}

// A check that cannot run says why, as check's failure does, and names no temporary file.
TEST_F(DescriptionAnalysisTest, ACheckThatCannotRunSaysWhy) {
  const char* before = std::getenv("TMPDIR");
  const std::string kept = before != nullptr ? before : "";
  ASSERT_EQ(setenv("TMPDIR", dir_.File("missing").c_str(), 1), 0);
  const auto analysis = AnalyzeText(kBase);
  if (before != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  ASSERT_TRUE(analysis);
  ASSERT_EQ(Diagnostics(*analysis).size(), 1u);
  const tool::lsp::Diagnostic& diagnostic = Diagnostics(*analysis)[0];
  EXPECT_EQ(diagnostic.severity, Finding::Severity::kError);
  EXPECT_EQ(diagnostic.code, "cannot-check");
  EXPECT_EQ(diagnostic.message.rfind("cannot check the text: ", 0), 0u) << diagnostic.message;
  EXPECT_EQ(diagnostic.message.find(".xml"), std::string::npos) << diagnostic.message;
  EXPECT_EQ(diagnostic.range.end, 0u);
}

// The drive map the settings name translates the paths the findings judge.
TEST_F(DescriptionAnalysisTest, TheDriveMapOfTheSettingsJudgesThePaths) {
  const std::string text = "<root><dir uuid=\"a\" type=\"CF\" path=\"F:\\x\"/></root>";
  const auto builtIn = AnalyzeText(text);
  ASSERT_TRUE(builtIn);
  EXPECT_TRUE(Diagnostics(*builtIn).empty());
  const auto mapped = AnalyzeText(text, test::ExamplePath("drives.map"));
  ASSERT_TRUE(mapped);
  tool::MarkedRecord record;
  ASSERT_TRUE(mapped->RecordOf(mapped->NodesOf("a")[0], &record));
  EXPECT_EQ(record.path, mapped->Translate("a", "F:\\x"));
}

}  // namespace
}  // namespace cncfs
