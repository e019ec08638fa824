// check run as its users run it: each kind of finding with its place, what the library reads
// whole, the elements an error keeps from being built, the binary form, the drive map, several
// files, standard input and JSON.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "JsonReader.h"
#include "TempDir.h"
#include "ToolDescriptions.h"
#include "ToolRun.h"
#include "XmlTree.h"

namespace cncfs {
namespace {

using namespace std::string_literals;
using test::Json;
using test::JsonReader;
using test::kListing;
using test::kNested;
using test::Lines;
using test::Node;
using test::Outline;
using test::ReadFile;
using test::ReplaceAll;

// The tests share one pattern: write a description into the fixture's temporary directory, run the
// tool on it as a separate command, then compare exit status, standard output and standard error.
// The exit status carries meaning throughout: 0 for no findings, 1 for a finding or an unreadable
// file, 2 for wrong usage. Places in the expected text are line and column for XML text, and node
// paths for the binary form.
class CheckerTest : public test::ToolTest {};

// The whole output of each case is compared, so an extra finding, a missing note or a wrong total
// fails just as a changed message does. A finding about the file as a whole, such as the absence
// of a 'root' section, has no line or column.
TEST_F(CheckerTest, CheckReportsEachKindOfProblem) {
  // The unknown-element case shows how far one error reaches. 'Dir' at 4:5 stops the list it
  // stands in and the list around it, so f2, d2 and f4 each get a note. f1 comes before the error
  // and gets none, the hidden h is passed over, f3 is covered by the note for d2, and f5 is in
  // another root section: 1 error, 3 notes.
  const struct Case {
    const char* what;
    // This is a std::string and not a char pointer because the last case holds a NUL byte, written
    // with the s suffix. A pointer would end the text there and drop the root section behind it.
    // The comment before the NUL is 10 characters long, which puts the finding at column 11.
    std::string text;
    std::vector<std::string> expected;  // the output, "F" standing for the file's path
  } kCases[] = {
      {"a syntax error with its line and column",
       "<root>\n  <dir uuid=abc type=\"VIRT\"/>\n</root>\n",
       {"F:2:13: error: syntax error at 'abc': the library loads nothing from this description",
        "F: 1 error"}},
      {"the end of the file inside an element",
       "<root>\n  <dir uuid=\"a\" type=\"VIRT\">\n",
       {"F:2:3: error: the <dir> {a} that begins here is never closed (the file ends at 3:1): the "
        "library loads nothing from this description",
        "F: 1 error"}},
      {"an empty file",
       "",
       {"F: error: the file is empty: the library loads nothing from it", "F: 1 error"}},
      {"an unknown element cuts its list and every enclosing one short, not other sections",
       R"(<root>
  <dir uuid="d1" type="NCK">
    <file uuid="f1" type="NCK"/>
    <Dir uuid="x" type="NCK"/>
    <file uuid="f2" type="NCK"/>
    <file uuid="h" type="NCK" hide_in_xtm="true"/>
    <dir uuid="d2" type="NCK"><file uuid="f3" type="NCK"/></dir>
  </dir>
  <file uuid="f4" type="NCK"/>
</root>
<root>
  <file uuid="f5" type="NCK"/>
</root>)",
       {"F:4:5: error: unknown element 'Dir' (the library builds dir, container and file): it is "
        "not built, nor anything after it in this root section",
        "F:5:5: note: file {f2} is not built: cut short by the error at 4:5",
        "F:7:5: note: dir {d2} and all it holds are not built: cut short by the error at 4:5",
        "F:9:3: note: file {f4} is not built: cut short by the error at 4:5",
        "F: 1 error, 3 notes"}},
      {"a missing uuid",
       "<root>\n  <file type=\"CF\"/>\n  <dir uuid=\"d\" type=\"CF\"/>\n</root>",
       {"F:2:3: error: file has no uuid: it is not built, nor anything after it in this root "
        "section",
        "F:3:3: note: dir {d} is not built: cut short by the error at 2:3", "F: 1 error, 1 note"}},
      {"an empty type",
       "<root><container uuid=\"c\" type=\"\"/></root>",
       {"F:1:7: error: container {c} has an empty type: it is not built, nor anything after it "
        "in this root section",
        "F: 1 error"}},
      {"hide_in_xtm hides only with the value true",
       "<root><file hide_in_xtm=\"TRUE\"/></root>",
       {"F:1:7: error: file has no uuid and no type: it is not built, nor anything after it in "
        "this root section",
        "F:1:13: warning: hide_in_xtm is 'TRUE': the library hides an element only for 'true', "
        "so this one is shown",
        "F: 1 error, 1 warning"}},
      {"a root token on a file",
       "<root>\n<file uuid=\"f\" type=\"CF\" attr=\"user|root\"/>\n<file uuid=\"g\" "
       "type=\"CF\"/>\n</root>",
       {"F:2:1: error: file {f} has the token 'root' in its attr list, which only a dir or a "
        "container may have: the file is built, but nothing after it in this root section",
        "F:3:1: note: file {g} is not built: cut short by the error at 2:1", "F: 1 error, 1 note"}},
      {"a duplicate key across two VirtualNames sections",
       R"(<VirtualNames>
  <a textid="A"/>
</VirtualNames>
<root><file uuid="a" type="NCK"/><file uuid="b" type="NCK"/><file uuid="c" type="NCK"/></root>
<VirtualNames>
  <b textid="B"/>
  <a textid="A2"/>
  <c textid="C"/>
</VirtualNames>)",
       {"F:7:3: error: duplicate key '{a}' in VirtualNames (first at 2:3): the library stops "
        "reading this section here",
        "F:8:3: note: VirtualNames entry 'c' is not read: cut short by the duplicate at 7:3",
        "F: 1 error, 1 note"}},
      {"a section name in the wrong case",
       "<Root><dir uuid=\"d\" type=\"VIRT\"/></Root>",
       {"F:1:1: error: section 'Root' is ignored: section names are case-sensitive, and the "
        "library reads 'root'",
        "F: error: no 'root' section: the library lists nothing from this description",
        "F: 2 errors"}},
      {"elements inside a file",
       "<root>\n  <file uuid=\"f\" type=\"CF\">\n    <dir uuid=\"d\" type=\"CF\"/>\n  "
       "</file>\n</root>",
       {"F:2:3: error: file {f} holds 1 element, which the library never builds: a file has no "
        "children",
        "F: 1 error"}},
      {"an element is where its start tag begins, whatever its values hold",
       "<root>\n  <dirx uuid=\"d\"\n        path='a>b<c'\n        type=\"VIRT\"/>\n</root>",
       {"F:2:3: error: unknown element 'dirx' (the library builds dir, container and file): it "
        "is not built, nor anything after it in this root section",
        "F: 1 error"}},
      {"a NUL byte that ends the reading",
       "<!-- c -->\0<root><dir/></root>"s,
       {"F:1:11: error: a NUL byte in a tag ends the reading here: the library ignores the rest "
        "of the file",
        "F: error: no 'root' section: the library lists nothing from this description",
        "F: 2 errors"}},
  };
  for (const Case& c : kCases) {
    // The case's description is added to any failure message inside the loop; without it a failure
    // would not tell which table entry it came from.
    SCOPED_TRACE(c.what);
    // The same file name is written again for each case, so a case sees only its own text.
    const std::string path = Write("d.xml", c.text);
    const Result r = Run({"check", path});
    EXPECT_EQ(r.status, 1) << r.err;
    // The temporary path is replaced by "F" before comparing, since the table can't know it.
    // Comparing the list of lines also fixes their order: findings first, the file's total last.
    EXPECT_EQ(Lines(ReplaceAll(r.out, path, "F")), c.expected);
    // Findings are the result of the command and go to standard output, so standard error must
    // stay empty even when the exit status is 1.
    EXPECT_EQ(r.err, "");
  }
}

// This is the counterpart of the test above: input that must raise nothing. It guards against
// false alarms, because a single warning would change both the exit status and the output.
TEST_F(CheckerTest, CheckPassesWhatTheLibraryReadsWhole) {
  // Paths that begin with "/" name no drive, and check warns about such paths. Putting "B:" in
  // front, so that path="/ becomes path="B:/, keeps the nested description usable as a clean one.
  const std::string nested = ReplaceAll(kNested, "path=\"/", "path=\"B:/");
  // The array holds only pointers, so the string behind nested.c_str() has to live, unchanged, as
  // long as the loop below uses it.
  const char* const kClean[] = {
      kListing,
      nested.c_str(),
      // Hidden nodes are passed over with all they hold, unchecked.
      R"(<root><dir uuid="d" type="VIRT"><Bogus hide_in_xtm="true"><dir/></Bogus>
         <file hide_in_xtm="true"/></dir></root>)",
      // A directory may have the "root" token; display names are case-sensitive.
      R"(<root><file uuid="f" type="VIRT" attr="user|lng"/><dir uuid="d" type="VIRT" attr="root"/>
         <file uuid="F" type="CF"/></root><other/><VirtualNames><f/><F/></VirtualNames>)",
  };
  for (const char* text : kClean) {
    SCOPED_TRACE(text);
    const std::string path = Write("clean.xml", text);
    const Result r = Run({"check", path});
    EXPECT_EQ(r.status, 0);
    // The comparison takes in the final newline, so the one line must be all that is printed.
    EXPECT_EQ(r.out, path + ": no problems found\n");
  }
}

// The elements check names as not built are exactly those the library leaves out.
TEST_F(CheckerTest, CheckAgreesWithWhatTheLibraryLists) {
  // The file {bad} is built itself, but its 'root' token stops the reading after it. Going
  // outwards, that cuts off a1y2, then a1z, then a2, then b with its child b1. The second root
  // section starts afresh, so c and c1 are still listed.
  const std::string description = Write("agree.xml", R"(<root>
  <dir uuid="a" type="VIRT">
    <dir uuid="a1" type="VIRT">
      <file uuid="a1x" type="VIRT"/>
      <dir uuid="a1y" type="VIRT">
        <file uuid="bad" type="VIRT" attr="root"/>
        <file uuid="a1y2" type="VIRT"/>
      </dir>
      <file uuid="a1z" type="VIRT"/>
    </dir>
    <file uuid="a2" type="VIRT"/>
  </dir>
  <dir uuid="b" type="VIRT"><file uuid="b1" type="VIRT"/></dir>
</root>
<root>
  <dir uuid="c" type="VIRT"><file uuid="c1" type="VIRT"/></dir>
</root>)");
  const Result check = Run({"check", description});
  EXPECT_EQ(check.status, 1);
  // A set is enough here, because only which elements are named matters and not the order of the
  // notes.
  std::set<std::string> notBuilt;
  for (const std::string& line : Lines(check.out)) {
    // Only notes count. The error line also has a uuid in braces, {bad}, but that element is built
    // and would spoil the set.
    if (line.find(": note: ") == std::string::npos) continue;
    // The uuid is cut out with both braces: "note: file {a2} is not built" gives "{a2}". This
    // relies on each note naming a uuid. A note without a brace would make substr throw, so the
    // description has to stay small enough that the notes are not summed up in one line, as
    // happens in the deep test below.
    const std::size_t open = line.find('{');
    notBuilt.insert(line.substr(open, line.find('}') - open + 1));
  }
  // b1 is absent because the note for dir {b} speaks for all it holds. An element below a
  // directory that is not built gets no note of its own.
  EXPECT_EQ(notBuilt, (std::set<std::string>{"{a1y2}", "{a1z}", "{a2}", "{b}"}));

  std::vector<std::string> listed;
  // The same file is listed by the library's own reading, which gives the second opinion to hold
  // check against. The outline's lines have text before the brace, which is dropped so that both
  // sides use the same "{uuid}" form.
  for (std::string line : Outline(Run({"tree", "--json", "--level", "0", description}).out)) {
    listed.push_back(line.substr(line.find('{')));
  }
  // The two results must complete each other: 7 elements listed, 4 named in notes and b1 covered
  // by its parent's note make up the 12 elements of the description. An element in neither place
  // would be lost without a word.
  EXPECT_EQ(listed,
            (std::vector<std::string>{"{a}", "{a1}", "{a1x}", "{a1y}", "{bad}", "{c}", "{c1}"}));
}

// The binary form gives no line or column to report, so findings name the path of nodes from the
// section down. The index counts from 1 among siblings of the same name: Dir is Dir[1] although a
// file stands before it, and the second VirtualNames section is VirtualNames[2].
TEST_F(CheckerTest, CheckOfTheBinaryFormNamesNodePaths) {
  const std::string text = Write("in.xml", R"(<root>
  <dir uuid="d" type="VIRT"><file uuid="f" type="VIRT"/><Dir uuid="e" type="VIRT"/></dir>
  <file uuid="g" type="VIRT"/>
</root>
<VirtualNames><d/></VirtualNames><VirtualNames><d/></VirtualNames>)");
  const std::string binary = dir_.File("in.kvx");
  // --force is needed because compile refuses a description with errors, and this one has two. The
  // assertion stops the test here, since without the binary file the check below would have
  // nothing to read.
  ASSERT_EQ(Run({"compile", "--force", text, binary}).status, 0);
  const Result r = Run({"check", binary});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(ReplaceAll(r.out, binary, "F")),
            (std::vector<std::string>{
                "F:/root[1]/dir[1]/Dir[1]: error: unknown element 'Dir' (the library builds dir, "
                "container and file): it is not built, nor anything after it in this root section",
                "F:/root[1]/file[1]: note: file {g} is not built: cut short by the error in "
                "/root[1]/dir[1]/Dir[1]",
                "F:/VirtualNames[2]/d[1]: error: duplicate key '{d}' in VirtualNames (first in "
                "/VirtualNames[1]/d[1]): the library stops reading this section here",
                "F: 2 errors, 1 note"}));
}

// Each mistake planted in a copy of the example, found where a person would fix it: the place,
// the severity and the message of the finding that names it.
TEST_F(CheckerTest, CheckFindsEachMistakePlantedInTheExample) {
  // The expected places are lines and columns of the repository's example. An edit that moves a
  // line or column there makes the findings below wrong and means updating this table with it.
  const std::string example = ReadFile(std::string(CNCFS_EXAMPLES_DIR) + "/controller.xml");
  // All but the last digit of a uuid, so kUuid + "3" is the directory at 11:3.
  const std::string kUuid = "1A2B0001-0000-4000-8000-00000000000";  // + 1..4: lines 7 to 12
  const struct Case {
    const char* what;
    // The text often takes in a neighbouring attribute, or the line break and indentation after
    // it, because a short piece such as attr="user" would not pick out a single place.
    std::string from;  // the text changed, which the example holds once
    // The long replacements are sized to pass a field by one byte. A uuid of 254 letters becomes
    // an id of 256 bytes with its braces, one more than the 255 kept. A textid of 241 letters
    // below TXT_PART_PROGRAMS gives a logical path of 1 + 17 + 1 + 241 = 260 bytes, one more than
    // the 259 kept.
    std::string to;
    // Where the text ends in a newline, the message must end there too. That is how the 'SERIAL'
    // case proves that no "did you mean" is offered, while 'UBS' gets one.
    std::string finding;  // "LINE:COLUMN: severity: the start of the message"
  } kCases[] = {
      {"an unknown element name", "<dir uuid=\"" + kUuid + "3\"", "<dri uuid=\"" + kUuid + "3\"",
       "11:3: error: unknown element 'dri' (the library builds dir, container and file): it is "
       "not built, nor anything after it in this root section"},
      {"a missing uuid", "<dir uuid=\"1A2B0005-0000-4000-8000-000000000001\" ", "<dir ",
       "40:3: error: dir has no uuid: it is not built"},
      {"a missing type",
       "0002\" type=\"CF\" attr=\"user\" path=\"B:", "0002\" attr=\"user\" path=\"B:",
       "41:3: error: dir {1A2B0005-0000-4000-8000-000000000002} has no type"},
      {"the root token on a file", "attr=\"user\"\n          path=\"N:\\MPF\\MAIN.MPF\"",
       "attr=\"user|root\"\n          path=\"N:\\MPF\\MAIN.MPF\"",
       "8:5: error: file {" + kUuid + "2} has the token 'root' in its attr list"},
      {"a repeated VirtualNames key", "<" + kUuid + "2 textid", "<" + kUuid + "1 textid",
       "58:3: error: duplicate key '{" + kUuid + "1}' in VirtualNames (first at 57:3)"},
      {"a section name in another case", "\n<VirtualNames>", "\n<virtualNames>",
       "56:1: error: section 'virtualNames' is ignored: section names are case-sensitive"},
      {"an unclosed dir", "path=\"N:\\WKS.DIR\"/>", "path=\"N:\\WKS.DIR\">",
       "12:3: error: the <dir> {" + kUuid + "4} that begins here is never closed"},
      {"a missing closing quote", "path=\"$ICO\"/>\n    <file uuid=\"KvOemMachineIcon\"",
       "path=\"$ICO/>\n    <file uuid=\"KvOemMachineIcon\"",
       "27:65: error: the value of 'path' that begins here runs on to line 28, so its closing "
       "quote is probably missing (the syntax error follows at 28:33)"},
      {"an access-level typo", "attr=\"oem_low\"\n       path=\"$HMIOEMARCHIVE$\"",
       "attr=\"oem_lwo\"\n       path=\"$HMIOEMARCHIVE$\"",
       "34:62: warning: 'oem_lwo' in attr is no token the library knows (system, oem_high, "
       "oem_low, user, root, lng): it does nothing; the element has no access level, so every "
       "user sees it"},
      {"a comma between tokens", "attr=\"oem_low|lng\"", "attr=\"oem_low,lng\"",
       "15:70: warning: 'oem_low,lng' in attr is no token the library knows"},
      {"a mismatched end tag", "  </dir>\n", "  </file>\n",
       "10:3: warning: end tag </file> closes the <dir> {" + kUuid +
           "1} opened at 7:3: the library closes the innermost open element"},
      {"the end tag of root named VirtualNames", "</root>", "</VirtualNames>",
       "54:1: warning: end tag </VirtualNames> closes the <root> opened at 5:1"},
      {"an unterminated comment that swallows a directory", "<!-- Archives -->", "<!-- Archives",
       "33:3: error: this comment ends at the first '>', at 35:46, and so takes in the tag at "
       "34:3: the library leaves it out (is a '-->' missing?)"},
      {"a repeated element uuid", kUuid + "3\" type=\"NCK\"", kUuid + "1\" type=\"NCK\"",
       "11:3: warning: uuid '" + kUuid +
           "1' is also that of the element at 7:3: the library "
           "finds only the first by it"},
      {"an unknown path variable", "$HMIVELTRAN$lng", "$HMIVELTRANS$lng",
       "30:11: warning: '$HMIVELTRANS$' in def_path is no path variable of that attribute"},
      {"a misspelled attribute name", "path=\"N:\\MPF\">", "patth=\"N:\\MPF\">",
       "7:75: warning: unknown attribute 'patth' of dir {" + kUuid +
           "1}: the library ignores it; did you mean 'path'?"},
      {"a misspelled textid", "TXT_WORKPIECES", "TXT_WORKPIECES\" text_id=\"x",
       "60:65: warning: unknown attribute 'text_id' of a VirtualNames entry: the library "
       "ignores it; did you mean 'textid'?"},
      {"a repeated attribute", "path=\"B:\\user\"/>", "path=\"B:\\user\" type=\"NCK\"/>",
       "41:89: warning: attribute 'type' is given again: the library takes only the first"},
      {"a hide_in_xtm value that hides nothing", "hide_in_xtm=\"true\"", "hide_in_xtm=\"yes\"",
       "53:62: warning: hide_in_xtm is 'yes': the library hides an element only for 'true'"},
      {"a misspelled type word", "type=\"USB\"", "type=\"UBS\"",
       "40:52: warning: type 'UBS' is no type word the library knows (VIRT, NCK, CF, USB, PLC, "
       "RS232, DPX): it lists the element with device type 0; did you mean 'USB'?"},
      {"a type word in lower case", "type=\"CF\" attr=\"user\"\n         path=\"$CYCOEMDATA$",
       "type=\"cf\" attr=\"user\"\n         path=\"$CYCOEMDATA$",
       "17:54: warning: type 'cf' is no type word the library knows (VIRT, NCK, CF, USB, PLC, "
       "RS232, DPX): it lists the element with device type 0; did you mean 'CF'?"},
      {"an unknown type word", "type=\"RS232\"", "type=\"SERIAL\"",
       "52:53: warning: type 'SERIAL' is no type word the library knows (VIRT, NCK, CF, USB, "
       "PLC, RS232, DPX): it lists the element with device type 0\n"},
      {"a path variable in lower case", "path=\"$HMIOEMDATA$data\"", "path=\"$hmioemdata$data\"",
       "24:10: warning: '$hmioemdata$' in path is no path variable of that attribute: the path "
       "keeps it as written; did you mean '$HMIOEMDATA$'?\n"},
      {"a variable in the case of one the attribute does not expand", "$HMIVELTRAN$lng",
       "$TMP$lng\" special_path=\"$tmp$",
       "30:31: warning: '$tmp$' in special_path is no path variable of that attribute: the path "
       "keeps it as written\n"},
      {"a drive the drive map lacks", "path=\"B:\\user\"", "path=\"Q:\\user\"",
       "41:3: warning: path 'Q:\\user' is on the drive 'q:', which the drive map does not have: "
       "hosts get it untranslated, as 'Q:/user'"},
      {"a path with no drive", "path=\"E:\\rs232\\log.txt\"", "path=\"rs232\\log.txt\"",
       "52:3: warning: path 'rs232\\log.txt' names no drive: no entry of the drive map translates "
       "it, and hosts get it as 'rs232/log.txt'"},
      {"a special path with no drive", "special_path=\"$HMIOEMDATA$cfg", "special_path=\"cfg",
       "25:5: warning: special_path 'cfg\\machine_oem.ini' names no drive"},
      {"an id longer than its field", "<file uuid=\"1A2B0007-0000-4000-8000-000000000002\"",
       "<file uuid=\"" + std::string(254, 'u') + "\"",
       "52:3: warning: the record's id is 256 bytes, more than its field holds: hosts get it cut "
       "to 255 bytes"},
      {"a path longer than its field after translation", "path=\"B:\\user\"",
       "path=\"B:\\" + std::string(254, 'p') + "\"",
       "41:3: warning: the record's path is 260 bytes after translation, more than its field "
       "holds: hosts get it cut to 259 bytes"},
      {"a name longer than its field", "output_path=\"archive/backup.arc\"",
       "output_path=\"archive/" + std::string(256, 'n') + "\"",
       "36:3: warning: the record's name is 256 bytes after translation, more than its field "
       "holds: hosts get it cut to 255 bytes"},
      {"a text id longer than its field", "textid=\"TXT_SERIAL_LOG\"",
       "textid=\"" + std::string(256, 't') + "\"",
       "52:3: warning: the record's textId is 256 bytes, more than its field holds: hosts get it "
       "cut to 255 bytes"},
      {"a logical path longer than its field", "textid=\"TXT_MAIN_PROGRAM\"",
       "textid=\"" + std::string(241, 't') + "\"",
       "8:5: warning: the record's logicalPath is 260 bytes, more than its field holds: hosts get "
       "it cut to 259 bytes\n"},
      {"a logical path that grows too long for its field", "textid=\"TXT_PART_PROGRAMS\"",
       "textid=\"" + std::string(259, 't') + "\"",
       "7:3: warning: the record's logicalPath is 260 bytes, more than its field holds: hosts get "
       "it cut to 259 bytes, and so do the elements it holds"},
      {"two siblings of one name", "path=\"N:\\SPF\"", "path=\"N:\\WKS.DIR\"",
       "12:3: warning: the name 'WKS.DIR' is also that of the element at 11:3 beside it: a host "
       "shows two entries of one name"},
      {"a repeated uuid of an element with children", "<container uuid=\"1A2B0003-",
       "<container uuid=\"1A2B0002-",
       "22:3: warning: uuid '1A2B0002-0000-4000-8000-000000000001' is also that of the element "
       "at 15:3: the library finds only the first by it; the 5 elements it holds can never be "
       "listed"},
      {"a display name for no element", "<1A2B0007-0000-4000-8000-000000000002 textid",
       "<1A2B0007-0000-4000-8000-000000000009 textid",
       "79:3: warning: no element of a root section has the uuid "
       "'1A2B0007-0000-4000-8000-000000000009': this display name is never shown"},
      {"text after a final comment", "</VirtualNames>\n", "</VirtualNames>\n<!-- end -->\nleftover",
       "82:1: warning: text after the last element (a comment ends at its first '>'): the "
       "library ignores it"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The place is searched for and then searched for again from the next character. If the
    // example changes so that the text is gone or occurs twice, the assertion ends the test,
    // because the mistake would no longer be planted where the finding expects it.
    const std::size_t at = example.find(c.from);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(example.find(c.from, at + 1), std::string::npos);
    // Each case starts from a fresh copy, so the mistakes never add up.
    std::string planted = example;
    planted.replace(at, c.from.size(), c.to);
    const std::string path = Write("planted.xml", planted);
    const Result r = Run({"check", path});
    // Warnings alone also give status 1; many of these cases raise no error at all.
    EXPECT_EQ(r.status, 1);
    // The newline put in front of both sides ties the match to the start of a line, and lets the
    // first line of output match as well. Only this one finding is looked for, since a planted
    // mistake may cause others, such as the notes that follow an unknown element.
    EXPECT_NE(("\n" + r.out).find("\n" + path + ":" + c.finding), std::string::npos)
        << "wanted " << c.finding << "\n"
        << r.out;
  }
}

// The paths are judged by the drive map the controller has: the example is clean with its own,
// and a map that lacks drives leaves those paths untranslated. A "$ICO" path is judged by the
// map's entry for its uuid, and not at all when the map has none.
TEST_F(CheckerTest, CheckJudgesPathsByTheDriveMapGiven) {
  const std::string example = std::string(CNCFS_EXAMPLES_DIR) + "/controller.xml";
  // The drive map is passed as an option and replaces the table used when none is given, so the
  // same description can be clean with one map and not with another.
  const Result own =
      Run({"check", "--drive-map", std::string(CNCFS_EXAMPLES_DIR) + "/drives.map", example});
  EXPECT_EQ(own.status, 0) << own.out;
  EXPECT_EQ(own.out, example + ": no problems found\n");

  const std::string map = dir_.File("few.map");
  // This map has the drives b: and f: and one entry by uuid, for KvOemStartupBmp, which itself
  // points to a drive the map lacks. That gives a missing drive, a "$ICO" path that leads to a
  // missing drive, a "$ICO" path without an entry, and a drive that is present.
  ASSERT_EQ(Run({"drive-map", "make",
                 Write("few.txt", "b: /card\nf: /card/oem\nKvOemStartupBmp Q:\\ico\\x.bmp\n"), map})
                .status,
            0);
  const Result few = Run({"check", "--drive-map", map, example});
  EXPECT_EQ(few.status, 1);
  const std::string out = ReplaceAll(few.out, example, "F");
  for (const char* line : {
           "F:7:3: warning: path 'N:\\MPF' is on the drive 'n:', which the drive map does not "
           "have: hosts get it untranslated, as 'N:/MPF'",
           "F:27:5: warning: path '$ICO' stands for 'Q:\\ico\\x.bmp' (the drive map's entry for "
           "'KvOemStartupBmp'), on the drive 'q:', which the drive map does not have: "
           "hosts get it untranslated, as 'Q:/ico/x.bmp'",
       }) {
    // The newlines on both sides demand the whole line, not just its beginning as in the planted
    // mistakes above.
    EXPECT_NE(("\n" + out).find("\n" + std::string(line) + "\n"), std::string::npos) << line << "\n"
                                                                                     << out;
  }
  EXPECT_EQ(out.find("F:28:"), std::string::npos) << out;  // KvOemMachineIcon: not in the map
  EXPECT_EQ(out.find("F:41:"), std::string::npos) << out;  // B:\user
}

// Several files in one run, standard input as "-", and one JSON document for editors and CI.
TEST_F(CheckerTest, CheckTakesSeveralFilesStandardInputAndJson) {
  const std::string clean = Write("clean.xml", kListing);
  const std::string bad = Write("bad.xml", "<root>\n  <dir uuid=abc type=\"VIRT\"/>\n</root>\n");
  // The part of the line after the file name is kept apart because the same finding is expected
  // behind a path, behind "<stdin>" and, shortened, as a JSON message.
  const std::string syntax =
      ":2:13: error: syntax error at 'abc': the library loads nothing from this description";

  EXPECT_EQ(Run({"check", clean}).status, 0);
  const Result both = Run({"check", clean, bad});
  EXPECT_EQ(both.status, 1);
  // The reports come in the order of the operands, and one bad file is enough for status 1 while
  // the clean one still gets its own line.
  EXPECT_EQ(Lines(both.out), (std::vector<std::string>{clean + ": no problems found", bad + syntax,
                                                       bad + ": 1 error"}));
  // A file that cannot be read is said on standard error; the others are still checked.
  const Result missing = Run({"check", dir_.File("missing.xml"), clean});
  // An unreadable file makes the run fail even though the file that was read has no findings; a
  // script that looks only at the status must not take this for success.
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, clean + ": no problems found\n");
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;

  // A shell is used here for its "<" redirection, which gives the tool the file as standard input
  // for the operand "-". The path stands between single quotes, so it must not contain one itself.
  const Result piped =
      test::RunProcess({"/bin/sh", "-c", std::string(CNCFS_TOOL_PATH) + " check - < '" + bad + "'"},
                       dir_.File(".stdout"), dir_.File(".stderr"));
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(Lines(piped.out), (std::vector<std::string>{"<stdin>" + syntax, "<stdin>: 1 error"}));

  const Result json = Run({"check", "--json", clean, bad});
  EXPECT_EQ(json.status, 1);
  // The parsed document is empty if the output is not valid JSON, so it is asserted before
  // anything is read from it, and the raw output is shown on failure.
  const std::optional<Json> document = JsonReader(json.out).Document();
  ASSERT_TRUE(document.has_value()) << json.out;
  // There is one entry for each file in the order given. A clean file has an entry too, with an
  // empty list of findings, so a reader can match entries to operands.
  ASSERT_EQ(document->items.size(), 2u);
  EXPECT_EQ(document->items[0].Member("file")->text, clean);
  EXPECT_EQ(document->items[0].Member("findings")->items.size(), 0u);
  const Json& second = document->items[1];
  EXPECT_EQ(second.Member("file")->text, bad);
  EXPECT_EQ(second.Member("errors")->number, 1);
  EXPECT_EQ(second.Member("warnings")->number, 0);
  ASSERT_EQ(second.Member("findings")->items.size(), 1u);
  const Json& finding = second.Member("findings")->items[0];
  EXPECT_EQ(finding.Member("severity")->text, "error");
  EXPECT_EQ(finding.Member("line")->number, 2);
  EXPECT_EQ(finding.Member("column")->number, 13);
  // The JSON message leaves out what has members of its own. Dropping the 14 characters of ":2:13:
  // error: " from the shared text leaves the message alone.
  EXPECT_EQ(finding.Member("message")->text, syntax.substr(std::string(":2:13: error: ").size()));
  // A file that cannot be read is an entry of the document too.
  const Result unreadable = Run({"check", "--json", dir_.File("missing.xml")});
  EXPECT_EQ(unreadable.status, 1);
  const std::optional<Json> failed = JsonReader(unreadable.out).Document();
  ASSERT_TRUE(failed.has_value()) << unreadable.out;
  ASSERT_EQ(failed->items.size(), 1u);
  // With start position 0, rfind can match only at the very beginning, so this tests that the text
  // starts with "cannot open" without fixing the rest, which can depend on the system.
  EXPECT_EQ(failed->items[0].Member("failure")->text.rfind("cannot open", 0), 0u);
  // It counts as an error, so that a script that adds up the errors fails too.
  EXPECT_EQ(failed->items[0].Member("errors")->number, 1);
  // The failure also appears as a finding, so a reader that only walks the findings sees it
  // without knowing the "failure" member.
  ASSERT_EQ(failed->items[0].Member("findings")->items.size(), 1u);
  EXPECT_EQ(failed->items[0].Member("findings")->items[0].Member("severity")->text, "error");
}

// A binary description far deeper than any recursion could follow, with an error at the bottom
// that cuts one element short on every level.
TEST_F(CheckerTest, CheckWalksDeepBinaryDescriptions) {
  // Each level adds a dir and, after it, a file. The error at the bottom therefore leaves all
  // 50000 files unbuilt, while the dirs that lead down to it are built.
  constexpr int kDepth = 50000;
  XmlTree tree;
  const XmlNode top = Node("KvXmlDocument", {});
  const XmlNode root = Node("root", {});
  // The first node has no parent to be added to, so it enters the empty tree as a sibling. It
  // wraps the sections and does not show in the reported paths, which begin at /root[1].
  EXPECT_EQ(tree.AddSibling(&top), kTreeOk);
  EXPECT_EQ(tree.AddChild(&root), kTreeOk);
  // The cursor has to stand on root before the loop starts, since AddChild adds below the current
  // node.
  EXPECT_EQ(tree.GoFirstChild(), kTreeOk);
  for (int i = 0; i < kDepth; ++i) {
    const XmlNode dir = Node("dir", {{"uuid", "d" + std::to_string(i)}, {"type", "VIRT"}});
    const XmlNode file = Node("file", {{"uuid", "f" + std::to_string(i)}, {"type", "VIRT"}});
    // The dir must be added before the file. It has to be the first child, which GoFirstChild
    // steps onto, and the file has to follow it in order to be cut short by the error below.
    EXPECT_EQ(tree.AddChild(&dir), kTreeOk);
    EXPECT_EQ(tree.AddChild(&file), kTreeOk);
    EXPECT_EQ(tree.GoFirstChild(), kTreeOk);  // onto the dir
  }
  // After the loop the cursor stands on the last dir, d49999, so the unknown element becomes its
  // child at the very bottom.
  const XmlNode bogus = Node("bogus", {{"uuid", "b"}, {"type", "VIRT"}});
  EXPECT_EQ(tree.AddChild(&bogus), kTreeOk);
  const std::string description = WriteBinary("deep.kvx", tree);

  const Result r = Run({"check", description});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = Lines(ReplaceAll(r.out, description, "F"));
  // The 24 lines are 1 error, 20 notes that name an element, 1 note for the rest, 1 warning and
  // the total.
  ASSERT_EQ(lines.size(), 24u);
  // A path through 50000 levels is shortened in the middle. Its first steps are tested here and
  // its last ones in the next line.
  EXPECT_EQ(lines[0].rfind("F:/root[1]/dir[1]/dir[1]/dir[1]/...(", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("/dir[1]/bogus[1]: error: unknown element 'bogus'"), std::string::npos);
  // The notes start at the innermost level, beside the last dir, because that is the first element
  // after the error in document order.
  EXPECT_NE(lines[1].find("/file[1]: note: file {f49999} is not built"), std::string::npos);
  // After 20 notes the remaining files are summed up: 50000 - 20 = 49980.
  EXPECT_NE(lines[21].find(": note: 49980 more elements from here on are not built"),
            std::string::npos);
  // The names from {d0} to {d9} take 5 bytes each with their slash and those from {d10} on take 6,
  // so the path reaches 50 + 35 * 6 = 260 bytes at {d44}. Only the first dir that is too long gets
  // the warning; the thousands below it do not repeat it.
  EXPECT_NE(lines[22].find("/dir[1]: warning: the record's logicalPath is 260 bytes"),
            std::string::npos)
      << lines[22];
  EXPECT_EQ(lines[23], "F: 1 error, 1 warning, 21 notes");
}

// check with no operand reads standard input unless it is a terminal, where it would wait for
// someone to type a description.
TEST_F(CheckerTest, CheckWithoutFilesOnATerminalIsWrongUsage) {
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  // The other side of the pair can be opened only after grantpt and unlockpt have succeeded. If a
  // step fails, the descriptor is closed when there is one, and the test is skipped, because a
  // system without pseudo-terminals says nothing about the tool.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    if (master >= 0) close(master);
    GTEST_SKIP() << "no pseudo-terminal";
  }
  // ptsname returns a pointer to storage that a later call may overwrite, so the name is copied
  // into a string.
  const std::string terminal = ptsname(master);
  // The master side stays open until the run is over; closing it earlier would hang up the
  // terminal that the tool has as its standard input.
  const Result r = RunWithInput({"check"}, terminal);
  close(master);
  // Status 2 sets wrong usage apart from the status 1 of a description with findings.
  ExpectFailure(r, 2, "check needs at least one file (\"-\": standard input)");
  // Empty standard input that is no terminal is an empty description.
  const Result empty = Run({"check"});
  // The same command line, now with input that ends at once, is a normal check: the report goes to
  // standard output under the name "<stdin>", and the status is 1 instead of 2.
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out,
            "<stdin>: error: the file is empty: the library loads nothing from it\n"
            "<stdin>: 1 error\n");
}

}  // namespace
}  // namespace cncfs
