// The findings of a check: what each kind's data makes of its message and its line and JSON
// forms, and the findings whose data is only final once later nodes are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "BinaryDocumentWriter.h"
#include "TempDir.h"
#include "XmlDocument.h"
#include "common/DescriptionCheck.h"
#include "common/FindingWriter.h"
#include "common/JsonWriter.h"

namespace cncfs::tool {
namespace {

using Kind = Finding::Kind;
using Severity = Finding::Severity;

// Fills only the fields that the cases share; line, column, place, limit, extra, otherLine and
// otherColumn are left for the caller to set. Severity stays at its default too, and the writer
// test below relies on that default being written as "error".
Finding Make(Kind kind, const std::string& subject = "", const std::string& word = "",
             const std::string& other = "", std::size_t count = 0, bool flag = false) {
  Finding finding;
  finding.kind = kind;
  finding.subject = subject;
  finding.word = word;
  finding.other = other;
  // The number's meaning depends on the kind: the line a value runs on to for kQuoteMissing, bytes
  // for kPathTooLong, held elements for kRepeatedId. A wrong kind therefore gives a fluent but
  // false message.
  finding.count = count;
  // Switches a clause on: for kChildrenOfFile that the library never builds what the file holds,
  // for kCutShort "and all it holds", for kUnknownToken that the element has no access level.
  finding.flag = flag;
  return finding;
}

// Whole messages are compared, so a change to any wording must be made here as well. Findings that
// need more than Make's arguments are built first, the rest in the table itself.
TEST(FindingMessage, EachKindSaysItsData) {
  // Two places go into one message: count 7 is the line the value runs on to, and otherLine and
  // otherColumn give 9:3, where the syntax error follows.
  Finding quoteOverLines = Make(Kind::kQuoteMissing, "", "path", "", 7);
  quoteOverLines.otherLine = 9;
  quoteOverLines.otherColumn = 3;
  // The copy keeps 9:3 and changes only the count. Zero means there is no later line to name, so
  // the message says that the value ends in '=' instead.
  Finding quoteEquals = quoteOverLines;
  quoteEquals.count = 0;
  // With a second place set, the message adds where the preceding comment ends, here 2:5. The
  // table's other kSyntaxError case sets none and must come out without that clause.
  Finding syntaxAfterComment = Make(Kind::kSyntaxError, "", "'x'");
  syntaxAfterComment.otherLine = 2;
  syntaxAfterComment.otherColumn = 5;
  // This kind needs two places besides its own, so count and limit are used as line and column:
  // the comment ends at 4:9, and the tag it takes in is at 3:1.
  Finding comment = Make(Kind::kCommentTakesTag);
  comment.otherLine = 4;
  comment.otherColumn = 9;
  comment.count = 3;
  comment.limit = 1;
  Finding tooLong = Make(Kind::kPathTooLong, "", "", "", 300);
  // The limit is the size of the field with its terminating NUL, so the message gives one byte
  // less as what hosts receive: 260 becomes "cut to 259 bytes".
  tooLong.limit = 260;
  // The flag adds that the elements it holds are cut as well. The path case above leaves it false,
  // and its message ends at the byte count.
  Finding logical = Make(Kind::kLogicalPathTooLong, "", "", "", 270, true);
  logical.limit = 260;
  // The path as written, what it stands for and the map key that says so are in word, other and
  // extra. The drive is taken from other, not from word: 'Q:\ico\a.bmp' gives the drive 'q:' in
  // lower case and 'Q:/ico/a.bmp' with its slashes turned.
  Finding via = Make(Kind::kDriveNotInMap, "path", "$ICO", "Q:\\ico\\a.bmp");
  via.extra = "KvIcon";
  // Several kinds appear more than once, to reach each form of their text. For kRepeatedId, count
  // 0 leaves out the clause on held elements, 1 gives "the element it holds" and 3 gives "the 3
  // elements it holds".
  const struct Case {
    Finding finding;
    const char* message;
  } kCases[] = {
      {Make(Kind::kFormMismatch, "", "looks like XML text: name it .xml"),
       "the file looks like XML text: name it .xml"},
      {quoteOverLines,
       "the value of 'path' that begins here runs on to line 7, so its closing quote is probably "
       "missing (the syntax error follows at 9:3): the library loads nothing from this "
       "description"},
      {quoteEquals,
       "the value of 'path' that begins here ends in '=', so its closing quote is probably "
       "missing (the syntax error follows at 9:3): the library loads nothing from this "
       "description"},
      {Make(Kind::kSyntaxError, "", "the end of the file"),
       "syntax error at the end of the file: the library loads nothing from this description"},
      {syntaxAfterComment,
       "syntax error at 'x' (the comment before it ends at its first '>', at 2:5): the library "
       "loads nothing from this description"},
      {comment,
       "this comment ends at the first '>', at 4:9, and so takes in the tag at 3:1: the library "
       "leaves it out (is a '-->' missing?)"},
      {Make(Kind::kRepeatedId, "", "A", "at 1:7"),
       "uuid 'A' is also that of the element at 1:7: the library finds only the first by it"},
      {Make(Kind::kRepeatedId, "", "A", "at 1:7", 1),
       "uuid 'A' is also that of the element at 1:7: the library finds only the first by it; the "
       "element it holds can never be listed"},
      {Make(Kind::kRepeatedId, "", "A", "in /root[1]/dir[1]", 3),
       "uuid 'A' is also that of the element in /root[1]/dir[1]: the library finds only the first "
       "by it; the 3 elements it holds can never be listed"},
      {Make(Kind::kLacksUuidOrType, "dir", "no uuid", "an empty type"),
       "dir has no uuid and an empty type: it is not built, nor anything after it in this root "
       "section"},
      {Make(Kind::kChildrenOfFile, "file {F}"), "file {F} holds elements"},
      {Make(Kind::kChildrenOfFile, "file {F}", "", "", 1, true),
       "file {F} holds 1 element, which the library never builds: a file has no children"},
      {Make(Kind::kCutShort, "dir {B}", "", "at 1:2"),
       "dir {B} is not built: cut short by the error at 1:2"},
      {Make(Kind::kCutShort, "dir {B}", "", "at 1:2", 0, true),
       "dir {B} and all it holds are not built: cut short by the error at 1:2"},
      {Make(Kind::kMoreCutShort, "", "", "at 1:2", 1),
       "1 more element from here on are not built: cut short by the error at 1:2"},
      {Make(Kind::kMoreNamesNotRead, "", "", "at 5:1", 4),
       "4 more entries from here on are not read: cut short by the duplicate at 5:1"},
      {Make(Kind::kRepeatedName, "", "{A}"),
       "duplicate key '{A}' in VirtualNames: the library stops reading this section here"},
      {Make(Kind::kSectionIgnored, "", "Root"),
       "section 'Root' is ignored: section names are case-sensitive, and the library reads "
       "'root'"},
      {Make(Kind::kSectionIgnored, "", "virtualnames"),
       "section 'virtualnames' is ignored: section names are case-sensitive, and the library "
       "reads 'VirtualNames'"},
      {Make(Kind::kUnknownAttribute, "", "textd", "textid"),
       "unknown attribute 'textd' of a VirtualNames entry: the library ignores it; did you mean "
       "'textid'?"},
      {Make(Kind::kUnknownToken, "", "usr", "", 0, true),
       "'usr' in attr is no token the library knows (system, oem_high, oem_low, user, root, lng): "
       "it does nothing; the element has no access level, so every user sees it"},
      {Make(Kind::kUnknownVariable, "", "$x$"),
       "'$x$' in a path is no path variable of that attribute: the path keeps it as written"},
      {Make(Kind::kUnknownVariable, "path", "$tmp$", "$TMP$"),
       "'$tmp$' in path is no path variable of that attribute: the path keeps it as written; did "
       "you mean '$TMP$'?"},
      {tooLong,
       "the record's path is 300 bytes after translation, more than its field holds: hosts get it "
       "cut to 259 bytes"},
      {logical,
       "the record's logicalPath is 270 bytes, more than its field holds: hosts get it cut to 259 "
       "bytes, and so do the elements it holds"},
      {Make(Kind::kDriveNotInMap, "path", "Q:\\a\\b"),
       "path 'Q:\\a\\b' is on the drive 'q:', which the drive map does not have: hosts get it "
       "untranslated, as 'Q:/a/b'"},
      {via,
       "path '$ICO' stands for 'Q:\\ico\\a.bmp' (the drive map's entry for 'KvIcon'), on the "
       "drive 'q:', which the drive map does not have: hosts get it untranslated, as "
       "'Q:/ico/a.bmp'"},
      {Make(Kind::kNoDrive, "special_path", "a\\b"),
       "special_path 'a\\b' names no drive: no entry of the drive map translates it, and hosts "
       "get it as 'a/b'"},
      {Make(Kind::kNameForNoElement, "", "X\nY"),
       "no element of a root section has the uuid 'X\\nY': this display name is never shown"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    // Control characters in a finding's data must come out escaped, so that a message stays on one
    // line: the uuid with a newline between X and Y is expected as a backslash and an n.
    EXPECT_EQ(FindingMessage(c.finding), c.message);
  }
}

// The three cases are the three kinds of place: line and column, a place in words, and none. With
// none, the line form goes from the file name straight to the severity, and JSON leaves the keys
// out rather than writing zeros or empty strings.
TEST(FindingWriter, LineAndJsonGiveThePlaceTheFindingHas) {
  Finding atLine = Make(Kind::kHideValue, "", "yes");
  atLine.severity = Severity::kWarning;
  atLine.line = 3;
  atLine.column = 14;
  Finding atByte = Make(Kind::kBinaryDamage, "", "the checksum of the node count is wrong");
  // A place in words stands where line and column would: "f.xml:byte 0:" in the line form, and a
  // "place" key instead of "line" and "column" in JSON.
  atByte.place = "byte 0";
  Finding whole = Make(Kind::kNoRootSection);
  const struct Case {
    Finding finding;
    const char* line;
    const char* json;
  } kCases[] = {
      {atLine,
       "f.xml:3:14: warning: hide_in_xtm is 'yes': the library hides an element only for 'true', "
       "so this one is shown\n",
       R"({"severity":"warning","line":3,"column":14,"message":"hide_in_xtm is 'yes': the library hides an element only for 'true', so this one is shown"})"},
      {atByte,
       "f.xml:byte 0: error: the checksum of the node count is wrong; the library does not "
       "notice, and loads what the bytes say\n",
       R"({"severity":"error","place":"byte 0","message":"the checksum of the node count is wrong; the library does not notice, and loads what the bytes say"})"},
      {whole, "f.xml: error: no 'root' section: the library lists nothing from this description\n",
       R"({"severity":"error","message":"no 'root' section: the library lists nothing from this description"})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::ostringstream line;
    // Only the line form is given the file name; the JSON object is expected to have no key for
    // it.
    WriteFindingLine(line, "f.xml", c.finding);
    EXPECT_EQ(line.str(), c.line);
    std::ostringstream json;
    JsonWriter writer(json);
    WriteFindingJson(writer, c.finding);
    writer.Finish();
    std::string compact = json.str();
    // Layout is not under test, so spaces and newlines are dropped before comparing. That also
    // drops the spaces inside the message, which means only the line form checks those.
    compact.erase(std::remove_if(compact.begin(), compact.end(),
                                 [](char ch) { return ch == '\n' || ch == ' '; }),
                  compact.end());
    std::string expected = c.json;
    // The expected text is a single line, so only spaces have to go. Both sides must lose the same
    // characters, or every message with a space in it would differ.
    expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
    EXPECT_EQ(compact, expected);
  }
}

// The messages of the findings CheckDescription makes of a text.
std::vector<std::string> Messages(const std::string& xml) {
  const test::TempDir dir;
  const CheckReport report = CheckDescription(dir.Write("d.xml", xml));
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so does not
  // compile in a function that returns a vector.
  EXPECT_EQ(report.status, CheckReport::Status::kChecked);
  std::vector<std::string> messages;
  for (const Finding& finding : report.findings) {
    // Joins place and message but not the severity, so the tests that use this helper do not
    // notice a finding whose severity changes.
    messages.push_back(FindingLocation(finding) + " " + FindingMessage(finding));
  }
  return messages;
}

// The findings whose data grows as the nodes after them are read, each said once it is final.
TEST(CheckDescription, FindingsCompletedByLaterNodes) {
  // The columns follow from the text: <root> takes 6 characters, so the first element is at 1:7,
  // and the 6 characters of <dir/> put the next one at 1:13.
  const struct Case {
    const char* xml;
    std::vector<std::string> messages;
  } kCases[] = {
      // Both lacks in one finding; a cut-short node that holds others, whose id reads like the
      // words that change.
      {R"(<root><dir/><dir uuid="x is not built" type="CF"><dir uuid="y" type="CF"/></dir></root>)",
       {"1:7 dir has no uuid and no type: it is not built, nor anything after it in this root "
        "section",
        "1:13 dir {x is not built} and all it holds are not built: cut short by the error at "
        "1:7"}},
      // A repeated id counts the elements it holds; an unknown token learns that the element has
      // no access level.
      {R"(<root><dir uuid="A" type="CF" attr="user"/><dir uuid="A" type="CF" attr="usr">)"
       R"(<dir uuid="B" type="CF" attr="user"/><dir uuid="C" type="CF" attr="user"/></dir></root>)",
       {"1:44 uuid 'A' is also that of the element at 1:7: the library finds only the first by "
        "it; the 2 elements it holds can never be listed",
        "1:68 'usr' in attr is no token the library knows (system, oem_high, oem_low, user, root, "
        "lng): it does nothing; the element has no access level, so every user sees it"}},
      // A file counts what it holds once it is closed.
      {R"(<root><file uuid="F" type="CF"><dir uuid="G" type="CF"><dir uuid="H" type="CF"/></dir>)"
       R"(</file></root>)",
       {"1:7 file {F} holds 2 elements, which the library never builds: a file has no children"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.xml);
    // The full list is compared in order, so an additional finding, or one reported twice while
    // its data was still growing, fails the case.
    EXPECT_EQ(Messages(c.xml), c.messages);
  }
}

// After twenty notes on nodes cut short by one error, one more note counts the rest.
TEST(CheckDescription, CountsTheNodesCutShortBeyondTheNotes) {
  // The bare dir at 1:7 has neither uuid nor type, which ends the building of this root section.
  // The 23 siblings that follow are cut short by it: 20 get a note each and the last note counts
  // the other 3.
  std::string xml = "<root><dir/>";
  for (int i = 0; i < 23; ++i) xml += "<dir uuid=\"D" + std::to_string(i) + "\" type=\"CF\"/>";
  // The second A is the duplicate that stops the reading of the names. Of the 22 entries after it,
  // 20 get notes and 2 are left to the closing count.
  xml += "</root><VirtualNames><A textid=\"a\"/><A textid=\"b\"/>";
  for (int i = 0; i < 22; ++i) xml += "<N" + std::to_string(i) + " textid=\"n\"/>";
  xml += "</VirtualNames>";
  const std::vector<std::string> messages = Messages(xml);
  const auto count = [&](const std::string& part) {
    return std::count_if(messages.begin(), messages.end(), [&](const std::string& message) {
      return message.find(part) != std::string::npos;
    });
  };
  // The singular "is not built:" keeps the closing note, which says "are not built", out of the
  // 20. The message on the bare dir is not counted either, as a comma follows "built" there.
  EXPECT_EQ(count("is not built: cut short by the error at 1:7"), 20);
  EXPECT_EQ(count("3 more elements from here on are not built: cut short by the error at 1:7"), 1);
  EXPECT_EQ(count("is not read: cut short by the duplicate"), 20);
  EXPECT_EQ(count("2 more entries from here on are not read: cut short by the duplicate"), 1);
  // The repeated key is itself reported once, apart from the entries it cuts short, and names its
  // first occurrence by line and column because this description is text.
  EXPECT_EQ(count("duplicate key '{A}' in VirtualNames (first at "), 1);
}

// The binary form names nodes by their paths: the place among the siblings of a name, counted
// alike for few and for many names, and very deep paths shortened in the middle.
TEST(CheckDescription, NamesNodesOfTheBinaryFormByTheirPaths) {
  // The uuid A is given three times: to dir[1], to dir[2] and to the file at the bottom of the
  // nest. Both later ones must be reported against the first.
  std::string xml = "<root><dir uuid=\"A\" type=\"CF\"/><dir uuid=\"A\" type=\"CF\"/>";
  // The tags are left open, so each dir lies inside the one before. D0 is the third dir under
  // root, and the 14 below it are each the first of their parent.
  for (int i = 0; i < 15; ++i) xml += "<dir uuid=\"D" + std::to_string(i) + "\" type=\"CF\">";
  xml += "<file uuid=\"A\" type=\"CF\"/>";
  for (int i = 0; i < 15; ++i) xml += "</dir>";
  xml += "</root><VirtualNames>";
  // Sixteen names, one for each element's uuid, and one of them again.
  for (int i = 0; i < 15; ++i) xml += "<D" + std::to_string(i) + " textid=\"n\"/>";
  // D3 comes again as the last entry, so no entry after it is cut short and the duplicate is the
  // only finding in this section.
  xml += "<A textid=\"a\"/><D3 textid=\"again\"/></VirtualNames>";
  const test::TempDir dir;
  XmlDocument document;
  ASSERT_EQ(document.LoadFile(dir.Write("d.xml", xml).c_str()), kOk);
  const std::string kvx = dir.File("d.kvx");
  // The binary file is written from the tree of the XML just loaded, so both steps must succeed
  // before the check means anything; hence the fatal assertions.
  ASSERT_EQ(WriteBinaryDocument(document.DocumentTree(), kvx.c_str()), kOk);
  std::vector<std::string> messages;
  // The loop's range is a data member of the result, which keeps a report returned by value alive
  // until the loop ends.
  for (const Finding& finding : CheckDescription(kvx).findings) {
    messages.push_back(FindingLocation(finding) + " " + FindingMessage(finding));
  }
  // The full path has 17 levels: root, dir[3], 14 times dir[1], and file[1]. The first 4 and the
  // last 8 are kept, and the 5 between them are replaced by their number.
  const std::string deep =
      "/root[1]/dir[3]/dir[1]/dir[1]/...(5 levels).../dir[1]/dir[1]/dir[1]/"
      "dir[1]/dir[1]/dir[1]/dir[1]/file[1]";
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "/root[1]/dir[2] uuid 'A' is also that of the element in /root[1]/dir[1]: the "
                "library finds only the first by it",
                deep + " uuid 'A' is also that of the element in /root[1]/dir[1]: the library "
                       "finds only the first by it",
                "/VirtualNames[1]/D3[2] duplicate key '{D3}' in VirtualNames (first in "
                "/VirtualNames[1]/D3[1]): the library stops reading this section here",
            }));
}

}  // namespace
}  // namespace cncfs::tool
