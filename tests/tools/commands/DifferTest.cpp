// The diff command run as its users run it: what it reports between two descriptions at each access
// level, as JSON and as text, from text and binary descriptions, and how it fails.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "JsonReader.h"
#include "ProcessRunner.h"
#include "TempDir.h"
#include "ToolRecords.h"
#include "ToolRun.h"

namespace cncfs {
namespace {

using test::Json;
using test::JsonReader;
using test::Lines;
using test::Record;
using test::RecordOf;

// text with the first occurrence of from replaced by to; a from that is not there fails the test.
std::string Edit(std::string text, const std::string& from, const std::string& to) {
  // The failure on a missing text guards the tests themselves: an edit that did nothing would
  // leave OLD and NEW alike, and the case would no longer test the difference it is named for. An
  // empty to deletes the text found, and later occurrences stay as they are.
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::vector<std::string> Names(const Json& object) {
  // Comparing this list with a literal one checks at once that no member is missing, that none is
  // extra, and that they are written in the expected order.
  std::vector<std::string> names;
  for (const auto& member : object.members) names.push_back(member.first);
  return names;
}

const Json& Member(const Json& object, const char* name) {
  // Being static, the empty value outlives the call, so a missing member fails the test but still
  // gives the caller something valid to read. Otherwise the result refers into object, which must
  // stay alive while it is used.
  static const Json kMissing;
  const Json* member = object.Member(name);
  EXPECT_NE(member, nullptr) << name;
  return member != nullptr ? *member : kMissing;
}

// A member value as the lines below show it: a string between apostrophes, a number bare, so that
// a number written as a string shows.
std::string Value(const Json& value) {
  if (value.type == Json::Type::kString) return "'" + value.text + "'";
  if (value.type == Json::Type::kNumber) return std::to_string(value.number);
  // No failure is raised here. The odd text ends up in the change line, which then does not match
  // the expected one.
  return "<not a string or number>";
}

// A parent id as the lines below show it: "" for ROOT.
std::string Parent(const Json& value) {
  // The two quote characters keep an empty parent visible, as in '3 moved {p1} {a} -> ""', where
  // the line would otherwise just end.
  EXPECT_EQ(value.type, Json::Type::kString);
  return value.text.empty() ? "\"\"" : value.text;
}

// One change object as a line, "LEVEL CHANGE ID DETAIL", after checking its members:
//   3 appeared {id} in {parent} (name, level N)     the record NEW has, with its nine members
//   3 disappeared {id} in {parent} (name, level N)  the record OLD had
//   3 moved {id} {from} -> {to}
//   3 changed {id} field old -> new
std::string ChangeLine(long long level, const Json& change) {
  // The result is built from the members that fit the type of change, and the member list is
  // checked separately for each type. Failed checks do not stop the function, so a malformed
  // change still yields a line to compare.
  const std::string type = Member(change, "change").text;
  const std::string id = Member(change, "id").text;
  std::string line = std::to_string(level) + " " + type + " " + id + " ";
  if (type == "appeared" || type == "disappeared") {
    EXPECT_EQ(Names(change),
              (std::vector<std::string>{"change", "id", "name", "textId", "parent", "element"}));
    // The full record repeats the id, name and text id that stand beside it, and the checks below
    // require both copies to agree. The level in the line comes from the record, so it is the
    // element's own level and not the one being compared.
    const Json& element = Member(change, "element");
    const Record record = RecordOf(element, false);
    EXPECT_EQ(record.id, id);
    EXPECT_EQ(record.name, Member(change, "name").text);
    EXPECT_EQ(record.textId, Member(change, "textId").text);
    return line + "in " + Parent(Member(change, "parent")) + " (" + record.name + ", level " +
           Value(Member(element, "accessLevel")) + ")";
  }
  if (type == "moved") {
    EXPECT_EQ(Names(change),
              (std::vector<std::string>{"change", "id", "name", "textId", "from", "to"}));
    return line + Parent(Member(change, "from")) + " -> " + Parent(Member(change, "to"));
  }
  // Whatever is neither of the types above must be a field change, so an unknown type fails here.
  EXPECT_EQ(type, "changed");
  EXPECT_EQ(Names(change),
            (std::vector<std::string>{"change", "id", "name", "textId", "field", "old", "new"}));
  return line + Member(change, "field").text + " " + Value(Member(change, "old")) + " -> " +
         Value(Member(change, "new"));
}

// What "diff --json" printed: the levels it compared, in order, and the lines of their changes.
struct Document {
  // Includes levels without changes, so a test can tell a level that was compared and found equal
  // from one that was left out.
  std::vector<long long> levels;
  std::vector<std::string> changes;
};

// Turns the nested JSON into flat lines, each starting with its level number, which lets a test
// compare the whole result with a list of strings. The form of the document is checked on the way.
Document Read(const std::string& output) {
  // Indexed by level number, so the order matters.
  static const char* const kNames[] = {"system", "oem_high", "oem_low", "user"};
  Document result;
  const std::optional<Json> document = JsonReader(output).Document();
  EXPECT_TRUE(document.has_value()) << output;
  // The failure is already recorded, and an empty result lets the caller go on without touching a
  // document that is not there.
  if (!document) return result;
  EXPECT_EQ(document->type, Json::Type::kArray);
  for (const Json& level : document->items) {
    EXPECT_EQ(Names(level), (std::vector<std::string>{"level", "name", "changes"}));
    const long long number = Member(level, "level").number;
    result.levels.push_back(number);
    // Only levels 0 to 3 have names. Another level is named by its number written as a string, so
    // level 7 must have the name "7".
    EXPECT_EQ(Member(level, "name").text,
              number >= 0 && number < 4 ? kNames[number] : std::to_string(number));
    for (const Json& change : Member(level, "changes").items) {
      result.changes.push_back(ChangeLine(number, change));
    }
  }
  return result;
}

// Two directories with a file each and a file only the system level sees; absolute paths, which
// the drive table leaves as they are, and no text ids.
constexpr const char kBase[] = R"(<?xml version="1.0"?>
<root>
  <dir uuid="a" type="CF" attr="user" path="/d/a">
    <file uuid="p1" type="CF" attr="user" path="/d/a/p1.txt"/>
  </dir>
  <dir uuid="b" type="CF" attr="user" path="/d/b">
    <file uuid="p2" type="CF" attr="user" path="/d/b/p2.txt"/>
  </dir>
  <file uuid="cfg" type="CF" attr="system" path="/d/cfg.ini"/>
</root>
)";

// These three must stay exact copies of parts of kBase, because Edit searches for them character
// by character. A change to an element above has to be made here as well.
constexpr const char kP1[] = R"(<file uuid="p1" type="CF" attr="user" path="/d/a/p1.txt"/>)";
constexpr const char kP2[] = R"(<file uuid="p2" type="CF" attr="user" path="/d/b/p2.txt"/>)";
// Only the start tag, so an edit can change the directory's attributes and leave the file inside
// it alone.
constexpr const char kDirB[] = R"(<dir uuid="b" type="CF" attr="user" path="/d/b">)";

// line at each of the levels 0 to 3.
std::vector<std::string> AtEveryLevel(const std::string& line) {
  // The line is given without its level: "moved x" becomes "0 moved x" to "3 moved x". It suits
  // differences in elements of level user, which all four levels see.
  std::vector<std::string> lines;
  for (int level = 0; level < 4; ++level) lines.push_back(std::to_string(level) + " " + line);
  return lines;
}

class DifferTest : public test::ToolTest {
 protected:
  // The binary form of the text description at text, written by the command.
  std::string Compile(const std::string& text, const std::string& name) {
    // The returned path is given back even if the run failed, so a caller's next command may fail
    // as well after the first failure is recorded here.
    const std::string binary = dir_.File(name);
    const Result r = Run({"compile", text, binary});
    EXPECT_EQ(r.status, 0) << r.err;
    return binary;
  }
};

// ---------------------------------------------------------------------------------------------
// What is reported.

TEST_F(DifferTest, ReportsEachKindOfDifferenceAtTheLevelsThatSeeIt) {
  using Edits = std::vector<std::pair<std::string, std::string>>;
  // No real level is negative, so -1 can stand for leaving the option out.
  constexpr int all = -1;  // no --level: the levels 0 to 3
  constexpr int user = 3;
  // A level lists the elements whose own accessLevel is not below it. When directory b goes from 3
  // to 2, levels 0 to 2 still see it and report a changed field, while level 3 loses it. Its file
  // p2 disappears there too, although the file itself still has level 3, because the directory
  // holding it is gone.
  const struct Case {
    const char* name;
    // Applied one after another, each to the result of the one before. A move is therefore two
    // edits, one that removes the element and one that puts it back elsewhere.
    Edits edits;  // that make NEW out of kBase, which is OLD
    int level;    // for --level
    // In the order of the output: levels going up, and within a level first what disappeared, in
    // the order of OLD, then the rest in the order of NEW. An element that moved and also changed
    // gives the move first and then one line for each field.
    std::vector<std::string> changes;
    const char* warning;  // the one line on standard error, or null for none
  } kCases[] = {
      {"identical", {}, all, {}, nullptr},
      {"a file appears",
       {{kP1, std::string(kP1) + R"(<file uuid="p3" type="CF" attr="user" path="/d/a/p3.txt"/>)"}},
       all,
       AtEveryLevel("appeared {p3} in {a} (p3.txt, level 3)"),
       nullptr},
      {"a file disappears",
       {{kP2, ""}},
       user,
       {"3 disappeared {p2} in {b} (p2.txt, level 3)"},
       nullptr},
      {"a directory disappears with what it holds",
       {{kDirB, ""}, {kP2, ""}, {"</dir>\n  <file", "<file"}},
       user,
       {"3 disappeared {b} in \"\" (b, level 3)", "3 disappeared {p2} in {b} (p2.txt, level 3)"},
       nullptr},
      {"a file moves to another directory",
       {{kP2, ""}, {kP1, std::string(kP1) + kP2}},
       user,
       {"3 moved {p2} {b} -> {a}"},
       nullptr},
      {"a file moves to ROOT and changes",
       {{kP1, ""}, {"<dir uuid=\"a\"", R"(<file uuid="p1" type="CF" attr="user" path="/d/q1.txt"/>
  <dir uuid="a")"}},
       user,
       {"3 moved {p1} {a} -> \"\"", "3 changed {p1} name 'p1.txt' -> 'q1.txt'",
        "3 changed {p1} path '/d/a/p1.txt' -> '/d/q1.txt'",
        "3 changed {p1} logicalPath '//' -> '/'"},
       nullptr},
      {"a path changes",
       {{"/d/b/p2.txt", "/d/b/P2.TXT"}},
       user,
       {"3 changed {p2} name 'p2.txt' -> 'P2.TXT'",
        "3 changed {p2} path '/d/b/p2.txt' -> '/d/b/P2.TXT'"},
       nullptr},
      {"a text id is given, which the logical paths below take",
       {{"</root>", "</root>\n<VirtualNames><a textid=\"TXT_A\"/></VirtualNames>"}},
       user,
       {"3 changed {a} textId '' -> 'TXT_A'", "3 changed {a} logicalPath '/' -> '/TXT_A'",
        "3 changed {p1} logicalPath '//' -> '/TXT_A/'"},
       nullptr},
      {"a directory and its file go to a more privileged level",
       {{kDirB, Edit(kDirB, "user", "oem_low")}},
       all,
       {"0 changed {b} accessLevel 3 -> 2", "1 changed {b} accessLevel 3 -> 2",
        "2 changed {b} accessLevel 3 -> 2", "3 disappeared {b} in \"\" (b, level 3)",
        "3 disappeared {p2} in {b} (p2.txt, level 3)"},
       nullptr},
      {"a file goes to a less privileged level",
       {{R"(attr="system")", R"(attr="user")"}},
       all,
       {"0 changed {cfg} accessLevel 0 -> 3", "1 appeared {cfg} in \"\" (cfg.ini, level 3)",
        "2 appeared {cfg} in \"\" (cfg.ini, level 3)",
        "3 appeared {cfg} in \"\" (cfg.ini, level 3)"},
       nullptr},
      {"a file becomes a directory",
       {{kP2, Edit(kP2, "<file", "<dir")}},
       user,
       {"3 changed {p2} kind 2 -> 1"},
       nullptr},
      {"a file goes to another device",
       {{kP2, Edit(kP2, "CF", "USB")}},
       user,
       {"3 changed {p2} deviceType 1 -> 2"},
       nullptr},
      {"an element without a level, which only level 7 sees alone",
       {{"</root>", R"(<file uuid="log" type="CF" path="/d/log.txt"/></root>)"}},
       7,
       {"7 appeared {log} in \"\" (log.txt, level 7)"},
       nullptr},
      {"an id met again later in the tree is left out",
       {{"</root>", R"(<file uuid="p1" type="CF" attr="user" path="/d/other.txt"/></root>)"}},
       all,
       {},
       "has the id '{p1}'"},
      {"an id met first earlier in the tree is that element's",
       {{"<dir uuid=\"a\"", R"(<file uuid="p2" type="CF" attr="user" path="/d/first.txt"/>
  <dir uuid="a")"}},
       user,
       {"3 moved {p2} {b} -> \"\"", "3 changed {p2} name 'p2.txt' -> 'first.txt'",
        "3 changed {p2} path '/d/b/p2.txt' -> '/d/first.txt'",
        "3 changed {p2} logicalPath '//' -> '/'"},
       "has the id '{p2}'"},
  };
  // OLD is the same for the whole table, so it is written once, while new.xml is written again for
  // each case.
  const std::string before = Write("old.xml", kBase);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string text = kBase;
    for (const auto& [from, to] : c.edits) text = Edit(text, from, to);
    const std::string after = Write("new.xml", text);
    std::vector<std::string> args{"diff", before, after, "--json"};
    if (c.level != all) args.insert(args.end(), {"--level", std::to_string(c.level)});
    const Result r = Run(args);
    // Status 1 means that differences were found. A warning alone does not count: the case where
    // the repeated id is left out has a warning and no change, and must end with 0.
    EXPECT_EQ(r.status, c.changes.empty() ? 0 : 1) << r.err;
    const Document document = Read(r.out);
    // Without --level the document must hold all four levels, even for the identical pair where
    // none has a change.
    const std::vector<long long> levels =
        c.level == all ? std::vector<long long>{0, 1, 2, 3} : std::vector<long long>{c.level};
    EXPECT_EQ(document.levels, levels);
    EXPECT_EQ(document.changes, c.changes);
    if (c.warning == nullptr) {
      EXPECT_EQ(r.err, "");
    } else {
      // Once, though the id is met at every level.
      EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
      // When an id is repeated, the element met first in the tree keeps it. A second p1 near the
      // end of root therefore changes nothing, but a p2 placed before directory a takes over the
      // id, and the old p2 seems to have moved to ROOT.
      EXPECT_EQ(r.err.rfind("cncfs: warning: ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
      // The ids in kBase are all different, so a repeated one can only come from NEW, and the
      // warning must name that file.
      EXPECT_NE(r.err.find(after), std::string::npos) << r.err;
    }
  }
}

TEST_F(DifferTest, TextNamesLevelsAndValuesOneLinePerDifference) {
  // A directory goes to oem_low, a file moves out of another to ROOT, and a file with a text id
  // and a tab in its path appears there.
  std::string text = Edit(kBase, kDirB, Edit(kDirB, "user", "oem_low"));
  // Puts p3 where p1 stood. A raw string would keep a backslash and a t as two characters, so the
  // tab comes from an ordinary literal between two raw ones, and the compiler joins the three.
  text = Edit(text, kP1,
              R"(<file uuid="p3" type="CF" attr="user" path="/d/a/p)"
              "\t"
              R"(3.txt"/>)");
  // Has to follow the edit above. This copy of p1 comes ahead of directory a, so a search for kP1
  // made afterwards would find it first and replace the moved file.
  text = Edit(text, "<dir uuid=\"a\"", std::string(kP1) + "\n  <dir uuid=\"a\"");
  text += "<VirtualNames><p3 textid=\"TXT_P3\"/></VirtualNames>\n";
  const std::string before = Write("old.xml", kBase);
  const std::string after = Write("new.xml", text);
  const Result r = Run({"diff", before, after});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  // Each element is named by its id, its name and its text id.
  const std::string moved = "  moved       '{p1}' ('p1.txt') from '{a}' to ROOT";
  // A logical path has one slash and one text id for each step below ROOT. Inside directory a,
  // with no text ids, p1 has two empty steps, "//", and directly under ROOT it has one, "/". The
  // move therefore changes this field although the file's own path stays the same.
  const std::string logical = "  changed     '{p1}' ('p1.txt') logical path: '//' -> '/'";
  // Text output shows the tab as a backslash and a t, which keeps the difference on one line.
  const std::string appeared =
      "  appeared    '{p3}' ('p\\t3.txt', text id 'TXT_P3') in '{a}': file, level user, CF, "
      "path '/d/a/p\\t3.txt'";
  std::vector<std::string> expected;
  // These three levels report the same four differences, since directory b at its new level
  // oem_low is still visible to each of them.
  for (const char* level : {"level 0 (system)", "level 1 (oem_high)", "level 2 (oem_low)"}) {
    const std::vector<std::string> lines = {std::string(level) + ": 1 appeared, 1 moved, 2 changed",
                                            moved, logical, appeared,
                                            "  changed     '{b}' ('b') level: user -> oem_low"};
    expected.insert(expected.end(), lines.begin(), lines.end());
  }
  // At level user, directory b and its file are gone, so two disappearances replace the level
  // change, and they come before the other lines. The total counts a difference once for each
  // level that reports it: 3 * 4 + 5 = 17.
  const std::vector<std::string> user = {
      "level 3 (user): 1 appeared, 2 disappeared, 1 moved, 1 changed",
      "  disappeared '{b}' ('b') from ROOT: dir, level user, CF, path '/d/b'",
      "  disappeared '{p2}' ('p2.txt') from '{b}': file, level user, CF, path '/d/b/p2.txt'",
      moved,
      logical,
      appeared,
      "17 differences at 4 of the levels system to user",
  };
  expected.insert(expected.end(), user.begin(), user.end());
  EXPECT_EQ(Lines(r.out), expected) << r.out;
  // The JSON names them with the same two members beside the id, whatever the change.
  const std::optional<Json> json =
      JsonReader(Run({"diff", before, after, "--json"}).out).Document();
  // An ASSERT, because the loop below reads items[3] and needs a document that was parsed.
  ASSERT_TRUE(json.has_value());
  std::vector<std::string> named;
  // The levels 0 to 3 come in order, so index 3 is level user, the one where all four types of
  // change occur.
  for (const Json& change : Member(json->items[3], "changes").items) {
    named.push_back(Member(change, "change").text + " " + Member(change, "id").text + " '" +
                    Member(change, "name").text + "' '" + Member(change, "textId").text + "'");
  }
  // The tab in p3's name is a real one here, because the JSON reader has already undone the
  // escape.
  EXPECT_EQ(named,
            (std::vector<std::string>{"disappeared {b} 'b' ''", "disappeared {p2} 'p2.txt' ''",
                                      "moved {p1} 'p1.txt' ''", "changed {p1} 'p1.txt' ''",
                                      "appeared {p3} 'p\t3.txt' 'TXT_P3'"}));

  // Nothing differs: the summary alone, for all levels or the one asked for.
  const struct Case {
    std::vector<std::string> options;
    const char* summary;
  } kSame[] = {
      {{}, "no difference at the levels system to user\n"},
      {{"--level", "oem_high"}, "no difference at level 1 (oem_high)\n"},
      {{"--level", "6"}, "no difference at level 6\n"},
  };
  for (const Case& c : kSame) {
    SCOPED_TRACE(c.summary);
    std::vector<std::string> args{"diff", before, before};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result same = Run(args);
    EXPECT_EQ(same.status, 0) << same.err;
    // The whole output is compared, so no heading for a level may appear when nothing differs.
    EXPECT_EQ(same.out, c.summary);
    EXPECT_EQ(same.err, "");
  }
}

TEST_F(DifferTest, OneLevelIsThatLevelOfAll) {
  const std::string before = Write("old.xml", kBase);
  const std::string after = Write("new.xml", Edit(kBase, kDirB, Edit(kDirB, "user", "oem_low")));
  const Result everything = Run({"diff", before, after, "--json"});
  // The lines of this run are the reference for the loop, which would prove nothing if the run had
  // failed.
  ASSERT_EQ(everything.status, 1) << everything.err;
  const Document all = Read(everything.out);
  // Numbers and names are mixed to show that both select a level, and 0 and system must select the
  // same one.
  for (const char* level : {"0", "system", "1", "2", "3", "user"}) {
    SCOPED_TRACE(level);
    const Result r = Run({"diff", "--level", level, before, after, "--json"});
    EXPECT_EQ(r.status, 1) << r.err;
    const Document one = Read(r.out);
    // The next lines read levels[0], so there must be exactly one.
    ASSERT_EQ(one.levels.size(), 1u);
    std::vector<std::string> expected;
    for (const std::string& line : all.changes) {
      // The space after the number makes the match cover the whole level number and not just its
      // first digit.
      if (line.rfind(std::to_string(one.levels[0]) + " ", 0) == 0) expected.push_back(line);
    }
    // Two empty lists would be equal too. The edit to directory b gives a difference at each
    // level, a changed field at 0 to 2 and disappearances at 3, so an empty list would mean the
    // filter matched nothing.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(one.changes, expected);
  }
}

// ---------------------------------------------------------------------------------------------
// What is compared.

TEST_F(DifferTest, BinaryDescriptionsGiveWhatTheirTextGives) {
  // The three edits give a changed level, a file that disappears and a new text id, so the
  // comparison of the two forms covers more than one type of change.
  std::string text = Edit(kBase, kDirB, Edit(kDirB, "user", "oem_low"));
  text = Edit(text, kP1, "");
  text += "<VirtualNames><p2 textid=\"TXT_P2\"/></VirtualNames>\n";
  const std::string oldText = Write("old.xml", kBase);
  const std::string newText = Write("new.xml", text);
  const std::string oldBinary = Compile(oldText, "old.kvx");
  const std::string newBinary = Compile(newText, "new.kvx");
  // Both output formats are tried, since each has to be independent of the form of the input.
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    std::vector<std::string> args{"diff", oldText, newText};
    if (json) args.push_back("--json");
    // Text against text is the reference. The three pairings below must print exactly the same
    // bytes, which also means that the output may not name the files compared.
    const Result expected = Run(args);
    ASSERT_EQ(expected.status, 1) << expected.err;
    for (const auto& [before, after] :
         {std::pair{oldBinary, newText}, std::pair{oldText, newBinary},
          std::pair{oldBinary, newBinary}}) {
      SCOPED_TRACE(before + " " + after);
      // The operands are at positions 1 and 2, directly after the command, so they can be replaced
      // while an added --json stays behind them.
      args[1] = before;
      args[2] = after;
      const Result r = Run(args);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.out, expected.out);
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST_F(DifferTest, TheExampleDoesNotDifferFromItselfOrItsBinaryForm) {
  const std::string text = std::string(CNCFS_EXAMPLES_DIR) + "/controller.xml";
  const std::string map = std::string(CNCFS_EXAMPLES_DIR) + "/drives.map";
  const std::string binary = Compile(text, "controller.kvx");
  // The first list is written with its type because the loop deduces the type of the elements from
  // it. The plain brace lists after it have no type of their own.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"diff", text, text},
                                               {"diff", text, binary, "--drive-map", map},
                                               {"diff", binary, text, "--level", "7"}}) {
    SCOPED_TRACE(args[2]);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Equal descriptions give just the summary, whichever level or drive map is chosen. The
    // summary's ending depends on the level, so only its beginning is compared.
    EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_EQ(r.out.rfind("no difference at ", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(DifferTest, TheDriveMapTranslatesBothDescriptions) {
  // Two drives that the built-in table puts apart, and this map in one place.
  const std::string before = Write("old.xml", Edit(kBase, "/d/a/p1.txt", "F:\\p1.txt"));
  // Only the drive letter differs between the two files, so the name p1.txt and everything else
  // stay equal, and any difference has to come from how the drives are translated.
  const std::string after = Write("new.xml", Edit(kBase, "/d/a/p1.txt", "H:\\p1.txt"));
  // Both letters lead to the same folder, which makes the two paths equal once they are
  // translated. The make command turns this text table into the map file that diff takes.
  const std::string table = Write("drives.txt", "f: /same\nh: /same\n");
  const std::string map = dir_.File("drives.map");
  ASSERT_EQ(Run({"drive-map", "make", table, map}).status, 0);
  const Result mapped = Run({"diff", before, after, "--drive-map", map, "--json"});
  EXPECT_EQ(mapped.status, 0) << mapped.err;
  EXPECT_EQ(Read(mapped.out).changes, std::vector<std::string>{});
  // The same pair without the map shows that the files really differ, so the empty result above is
  // due to the map. One level is enough here: p1 is visible at all four, and each would repeat the
  // change.
  const Result builtIn = Run({"diff", before, after, "--json", "--level", "3"});
  EXPECT_EQ(builtIn.status, 1) << builtIn.err;
  const std::vector<std::string> changes = Read(builtIn.out).changes;
  ASSERT_EQ(changes.size(), 1u);
  // Only the beginning is compared, because the two paths after it depend on the built-in table.
  EXPECT_EQ(changes[0].rfind("3 changed {p1} path ", 0), 0u) << changes[0];
}

// ---------------------------------------------------------------------------------------------
// How it fails.

TEST_F(DifferTest, WhatDoesNotLoadAndWrongUsageAreStatusTwoWithOneLine) {
  const std::string good = Write("good.xml", kBase);
  const std::string missing = dir_.File("missing.xml");
  const std::string broken = Write("broken.xml", "<root><dir uuid=\"a\"");
  const std::string damaged = Write("damaged.kvx", "not a binary description");
  // This is the text of a drive table, which drive-map make takes as input. Given directly to
  // --drive-map it has to be refused.
  const std::string notMap = Write("not.map", "f: /card\n");
  const struct Case {
    std::vector<std::string> args;
    // A part of the single error line. Cases that concern a file include its path where the
    // message gives it, which shows that the right operand is blamed whether it is OLD or NEW.
    std::string fragment;
  } kCases[] = {
      {{"diff", missing, good}, "cannot open the description '" + missing + "'"},
      {{"diff", good, missing}, "cannot open the description '" + missing + "'"},
      {{"diff", good, dir_.Path()}, "is a directory"},
      {{"diff", broken, good}, "did not load the description '" + broken + "'"},
      {{"diff", good, damaged}, "is not an intact binary description"},
      {{"diff", good, good, "--drive-map", notMap}, "is not a drive-map file"},
      {{"diff", good}, "diff needs OLD NEW"},
      {{"diff", good, good, good}, "diff takes OLD NEW, not 3 operands"},
      {{"diff", "-", "-"}, "only one operand may be '-'"},
      {{"diff", good, good, "--level", "8"}, "--level takes an access level"},
      {{"diff", good, good, "--description", good}, "unknown option '--description'"},
  };
  // Every case expects 2, including files that cannot be read, because diff uses 1 to say that the
  // descriptions differ. A script can then tell a difference from a comparison that did not take
  // place.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fragment);
    ExpectFailure(Run(c.args), 2, c.fragment);
  }
}

}  // namespace
}  // namespace cncfs
