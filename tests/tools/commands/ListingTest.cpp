// ls and tree run as their users run them: the table and the drawing, the JSON records of the
// library, what the access level changes, and why a listing is empty or refused.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ToolDescriptions.h"
#include "ToolRecords.h"
#include "ToolRun.h"
#include "XmlTree.h"

namespace cncfs {
namespace {

using test::Ids;
using test::kListing;
using test::kNested;
using test::Lines;
using test::ListedRecords;
using test::Node;
using test::Outline;
using test::ReadFile;
using test::Record;
using test::ReplaceAll;

// The records of kListing.
const Record kParts{
    "{parts}", "_N_MPF_DIR", "", "TXT_PARTS", "/nckfs/_N_MPF_DIR", "/TXT_PARTS", 3, 3, 1};
const Record kUsb{"{usb}", "", "", "TXT_USB", "/card/sda1/", "/TXT_USB", 3, 2, 1};
const Record kCfg{
    "{cfg}", "machine.ini", "", "", "/card/oem/telvarion/hmi/cfg/machine.ini", "/", 0, 1, 2};
const Record kLog{"{log}", "log.txt", "", "", "/tmp/hmi/rs232/log.txt", "/", 7, 5, 2};
const Record kP1{"{p1}",
                 "P1._N_MPF_DIR",
                 "",
                 "TXT_P1",
                 "/nckfs/_N_MPF_DIR/P1._N_MPF_DIR",
                 "/TXT_PARTS/TXT_P1",
                 3,
                 3,
                 2};

class ListingTest : public test::ToolTest {};

TEST_F(ListingTest, LsPrintsAnAlignedTable) {
  const Result r = Run({"ls", Write("d.xml", kListing)});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = Lines(r.out);
  const std::vector<std::vector<std::string>> expected = {
      {"KIND", "LEVEL", "DEVICE", "ID", "NAME", "PATH", "TEXT-ID", "LOGICAL-PATH"},
      {"dir", "user", "NCK", "{parts}", "_N_MPF_DIR", "/nckfs/_N_MPF_DIR", "TXT_PARTS",
       "/TXT_PARTS"},
      {"dir", "user", "USB", "{usb}", "-", "/card/sda1/", "TXT_USB", "/TXT_USB"},
      {"file", "7", "RS232", "{log}", "log.txt", "/tmp/hmi/rs232/log.txt", "-", "/"},
  };
  ASSERT_EQ(lines.size(), expected.size()) << r.out;
  // Each column starts where its heading starts, two blanks at least after the widest cell before.
  std::vector<std::size_t> starts;
  for (const std::string& heading : expected[0]) starts.push_back(lines[0].find(heading));
  for (std::size_t row = 0; row < lines.size(); ++row) {
    SCOPED_TRACE(lines[row]);
    for (std::size_t c = 0; c < starts.size(); ++c) {
      const std::size_t end = c + 1 < starts.size() ? starts[c + 1] : lines[row].size();
      ASSERT_LE(end, lines[row].size());
      std::string cell = lines[row].substr(starts[c], end - starts[c]);
      const std::size_t last = cell.find_last_not_of(' ');
      EXPECT_GE(cell.size() - last - 1, c + 1 < starts.size() ? 2u : 0u);
      cell.erase(last + 1);
      EXPECT_EQ(cell, expected[row][c]);
    }
  }
}

TEST_F(ListingTest, LsJsonHasTheRecordsOfTheLibrary) {
  const std::string description = Write("d.xml", kListing);
  EXPECT_EQ(List({description}), (std::vector<Record>{kParts, kUsb, kLog}));
  // An id with or without its braces.
  EXPECT_EQ(List({description, "parts"}), std::vector<Record>{kP1});
  EXPECT_EQ(List({description, "{parts}"}), std::vector<Record>{kP1});
  // An empty listing is still one document.
  const Result empty = Run({"ls", "--json", description, "usb"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "[]\n");
  ExpectFailure(Run({"ls", description, "nope"}), 1, "no element has the id '{nope}'");
}

TEST_F(ListingTest, LevelChangesWhatIsListed) {
  const std::string description = Write("d.xml", kListing);
  const struct Case {
    const char* level;
    const char* parent;  // empty: the top level
    std::vector<std::string> ids;
  } kCases[] = {
      {"3", "", {"{parts}", "{usb}", "{log}"}},
      {"0", "", {"{parts}", "{usb}", "{cfg}", "{log}"}},
      {"1", "", {"{parts}", "{usb}", "{log}"}},
      {"7", "", {"{log}"}},
      {"3", "parts", {"{p1}"}},
      {"2", "parts", {"{p1}", "{sub}"}},
      {"2", "sub", {"{p2}"}},  // at level 3 none (LsSaysWhyAListingIsEmpty)
      {"user", "", {"{parts}", "{usb}", "{log}"}},
      {"system", "", {"{parts}", "{usb}", "{cfg}", "{log}"}},
      {"oem_low", "parts", {"{p1}", "{sub}"}},
      {"oem_high", "", {"{parts}", "{usb}", "{log}"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.level) + " " + c.parent);
    std::vector<std::string> args{description, "--level", c.level};
    if (*c.parent != '\0') args.push_back(c.parent);
    EXPECT_EQ(Ids(List(args)), c.ids);
  }
  const std::vector<Record> all = List({description, "--level=0"});
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[2], kCfg);
}

TEST_F(ListingTest, JsonEscapesTextsAndPassesHighBytes) {
  // Element texts of the binary form may hold any byte but NUL.
  const std::string special = "q\"b\\s/t\tn\nr\r\x01\x1F\x7F \xC3\xA9";
  XmlTree tree;
  const XmlNode top = Node("KvXmlDocument", {});
  const XmlNode root = Node("root", {});
  const XmlNode file = Node("file", {{"uuid", "e\"1"}, {"type", "CF"}, {"path", "/x/" + special}});
  const XmlNode names = Node("VirtualNames", {});
  const XmlNode name = Node("e\"1", {{"textid", special}});
  EXPECT_EQ(tree.AddSibling(&top), kTreeOk);
  EXPECT_EQ(tree.AddChild(&root), kTreeOk);
  EXPECT_EQ(tree.AddChild(&names), kTreeOk);
  EXPECT_EQ(tree.GoFirstChild(), kTreeOk);
  EXPECT_EQ(tree.AddChild(&file), kTreeOk);
  EXPECT_EQ(tree.GoLastSibling(), kTreeOk);
  EXPECT_EQ(tree.AddChild(&name), kTreeOk);
  const std::string description = WriteBinary("escape.kvx", tree);

  const Result r = Run({"ls", "--json", description});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* escaped : {R"(q\"b\\s/t\tn\nr\r\u0001\u001f)", "\x7F \xC3\xA9", R"("{e\"1}")"}) {
    EXPECT_NE(r.out.find(escaped), std::string::npos) << escaped << " in " << r.out;
  }
  const std::vector<Record> records = ListedRecords(r.out);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, "{e\"1}");
  EXPECT_EQ(records[0].textId, special);
  EXPECT_EQ(records[0].logicalPath, "/" + special);
  // Path translation turns backslashes into slashes.
  EXPECT_EQ(records[0].path, "/x/" + ReplaceAll(special, "\\", "/"));

  // The table keeps each record on one line.
  const Result table = Run({"ls", description});
  ASSERT_EQ(table.status, 0);
  EXPECT_EQ(Lines(table.out).size(), 2u) << table.out;
  EXPECT_NE(table.out.find(R"(q"b\s/t\tn\nr\r\x01\x1f\x7f)"), std::string::npos) << table.out;
}

// A damaged binary description, which the library loads as whatever its bytes say (often an
// empty listing), is refused by ls and tree and reported by check with the byte where the damage
// begins.
TEST_F(ListingTest, DamagedBinaryDescriptionsAreRefused) {
  const std::string intact = dir_.File("intact.kvx");
  ASSERT_EQ(Run({"compile", Write("d.xml", kListing), intact}).status, 0);
  const std::string bytes = ReadFile(intact);
  ASSERT_GT(bytes.size(), 300u);
  std::string payload = bytes;
  payload[100] = static_cast<char>(payload[100] ^ 0x20);
  std::string checksum = bytes;
  checksum[0] = static_cast<char>(checksum[0] ^ 1);
  const struct Case {
    const char* name;
    std::string content;
    std::size_t offset;    // where the damage begins
    std::string fragment;  // of the message of ls and tree, and of the finding of check
  } kCases[] = {
      {"garbage", "\x13\x37garbage and more garbage", 0,
       "the checksum of the node count does not match its bytes"},
      {"checksum", checksum, 0, "the checksum of the node count does not match its bytes"},
      {"flipped", payload, 95, "the checksum of the length of the name of node 2 does not match"},
      {"cut", bytes.substr(0, bytes.size() / 2), bytes.size() / 2 - 3, "the file ends inside"},
      {"trailing", bytes + "xyz", bytes.size(), "3 bytes follow the last node"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(std::string(c.name) + ".kvx", c.content);
    const std::string at = "byte " + std::to_string(c.offset);
    for (const char* command : {"ls", "tree"}) {
      const Result r = Run({command, path});
      ExpectFailure(r, 1, "is not an intact binary description: at " + at + ", " + c.fragment);
    }
    const Result check = Run({"check", path});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out.rfind(path + ":" + at + ": error: " + c.fragment, 0), 0u) << check.out;
  }
  // Text is named as text.
  const std::string text = Write("text.kvx", std::string("\n  ") + kListing);
  ExpectFailure(Run({"ls", text}), 1, "'" + text + "' looks like XML text: name it .xml");
  EXPECT_EQ(Run({"check", text}).out,
            text + ": error: the file looks like XML text: name it .xml\n" + text + ": 1 error\n");
  // The empty file holds no document either.
  ExpectFailure(Run({"ls", Write("empty.kvx", "")}), 1, "the file is empty");
  EXPECT_EQ(Run({"check", dir_.File("empty.kvx")}).status, 1);
  EXPECT_EQ(Run({"ls", intact}).status, 0);
  EXPECT_EQ(Run({"check", intact}).out, intact + ": no problems found\n");
}

// ls ID says what an empty or partial listing would not: that the id is a file's, that the
// element itself is hidden at the level, or that none of its children is visible there.
TEST_F(ListingTest, LsSaysWhyAListingIsEmpty) {
  const std::string description = Write("d.xml", kListing);
  const struct Case {
    const char* id;
    const char* level;
    int status;
    std::vector<std::string> ids;  // listed, when the status is 0
    std::vector<std::string> err;
  } kCases[] = {
      {"parts", "3", 0, {"{p1}"}, {}},
      {"p1", "3", 1, {}, {"cncfs: '{p1}' is a file, which has no children to list"}},
      {"cfg", "3", 1, {}, {"cncfs: '{cfg}' is a file, which has no children to list"}},
      {"sub",
       "3",
       0,
       {},
       {"cncfs: warning: '{sub}' itself is hidden at level user (its own level is oem_low): a "
        "host does not see it there",
        "cncfs: warning: '{sub}' has 1 child, none of them visible at level user"}},
      {"sub", "2", 0, {"{p2}"}, {}},
      {"usb", "0", 0, {}, {"cncfs: warning: '{usb}' has no children"}},
      {"nope", "0", 1, {}, {"cncfs: no element has the id '{nope}'"}},
      // Ids are case-sensitive; one in another case is named, not taken, at every depth.
      {"PARTS", "3", 1, {}, {"cncfs: no element has the id '{PARTS}'; did you mean '{parts}'?"}},
      {"{Sub}", "3", 1, {}, {"cncfs: no element has the id '{Sub}'; did you mean '{sub}'?"}},
      {"P2}", "0", 1, {}, {"cncfs: no element has the id '{P2}'; did you mean '{p2}'?"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.level);
    const Result r = Run({"ls", "--json", description, "--level", c.level, c.id});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(Lines(r.err), c.err);
    if (c.status == 0) {
      EXPECT_EQ(Ids(ListedRecords(r.out)), c.ids);
    } else {
      EXPECT_EQ(r.out, "");
    }
  }
  // A file below a directory that repeats its parent's id: the library finds it, so ls does not
  // say that no element has its id.
  const std::string repeated = Write("repeated.xml", R"(<root>
  <dir uuid="d" type="CF" path="F:\a">
    <dir uuid="d" type="CF" path="F:\a\b">
      <file uuid="f" type="CF" path="F:\a\b\x"/>
    </dir>
  </dir>
</root>
)");
  const Result inner = Run({"ls", "--json", repeated, "f"});
  EXPECT_EQ(inner.status, 0) << inner.err;
  EXPECT_EQ(inner.out, "[]\n");
}

// A level that sees nothing at the top gets an empty listing, as a host does, and a warning that
// says whether the description has elements the level does not see.
TEST_F(ListingTest, ListingsSayWhenTheLevelSeesNothing) {
  const std::string hidden = Write("hidden.xml", R"(<root>
  <dir uuid="a" type="CF" attr="system"/><file uuid="b" type="CF" attr="oem_high"/>
</root>)");
  const std::string one =
      Write("one.xml", R"(<root><dir uuid="a" type="CF" attr="oem_low"/></root>)");
  const std::string none = Write("none.xml", "<root></root>");
  const struct Case {
    std::string file;
    const char* level;
    std::string warning;  // empty: none
  } kCases[] = {
      {hidden, "3", "level user sees nothing: none of its 2 top-level elements is visible there"},
      {hidden, "oem_low",
       "level oem_low sees nothing: none of its 2 top-level elements is visible there"},
      {hidden, "1", ""},
      {one, "user", "level user sees nothing: its one top-level element is not visible there"},
      {none, "0", "nothing to list: the library builds no element of this description"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file + " " + c.level);
    const std::string err = c.warning.empty() ? "" : "cncfs: warning: " + c.warning + "\n";
    const Result json = Run({"ls", "--json", c.file, "--level", c.level});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.err, err);
    if (!c.warning.empty()) {
      EXPECT_EQ(json.out, "[]\n");
    }
    const Result table = Run({"ls", c.file, "--level", c.level});
    EXPECT_EQ(table.status, 0);
    EXPECT_EQ(table.err, err);
    const Result tree = Run({"tree", "--json", c.file, "--level", c.level});
    EXPECT_EQ(tree.status, 0);
    EXPECT_EQ(tree.err, err);
    if (!c.warning.empty()) {
      EXPECT_EQ(tree.out, "[]\n");
    }
  }
  EXPECT_EQ(Lines(Run({"ls", hidden}).out).size(), 1u) << "the header alone";
}

// Texts that are not UTF-8 (a character cut short, bytes of another encoding) keep the JSON
// valid: each byte run that begins no character becomes one U+FFFD, and the rest stays.
TEST_F(ListingTest, JsonIsValidUtf8WhateverTheTexts) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  const struct Case {
    std::string text;
    std::string shown;
  } kCases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x99\x82", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x99\x82"},
      {"cut \xC3", "cut " + kReplacement},
      {"cut \xE2\x82", "cut " + kReplacement},
      {"cut \xF0\x9F\x99", "cut " + kReplacement},
      {"latin \xE9t\xE9", "latin " + kReplacement + "t" + kReplacement},
      {"stray \x80\xBF", "stray " + kReplacement + kReplacement},
      {"overlong \xC0\xAF \xE0\x80\x80", "overlong " + kReplacement + kReplacement + " " +
                                             kReplacement + kReplacement + kReplacement},
      {"surrogate \xED\xA0\x80", "surrogate " + kReplacement + kReplacement + kReplacement},
      {"beyond \xF4\x90\x80\x80 \xFF",
       "beyond " + kReplacement + kReplacement + kReplacement + kReplacement + " " + kReplacement},
  };
  XmlTree tree;
  const XmlNode top = Node("KvXmlDocument", {});
  const XmlNode root = Node("root", {});
  const XmlNode names = Node("VirtualNames", {});
  EXPECT_EQ(tree.AddSibling(&top), kTreeOk);
  EXPECT_EQ(tree.AddChild(&root), kTreeOk);
  EXPECT_EQ(tree.AddChild(&names), kTreeOk);
  EXPECT_EQ(tree.GoFirstChild(), kTreeOk);
  std::vector<XmlNode> files;
  std::vector<XmlNode> entries;
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const std::string uuid = "u" + std::to_string(i);
    files.push_back(Node("file", {{"uuid", uuid}, {"type", "CF"}}));
    entries.push_back(Node(uuid.c_str(), {{"textid", kCases[i].text}}));
  }
  for (const XmlNode& file : files) EXPECT_EQ(tree.AddChild(&file), kTreeOk);
  EXPECT_EQ(tree.GoLastSibling(), kTreeOk);
  for (const XmlNode& entry : entries) EXPECT_EQ(tree.AddChild(&entry), kTreeOk);
  const std::string description = WriteBinary("texts.kvx", tree);

  const Result r = Run({"ls", "--json", description});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Record> records = ListedRecords(r.out);  // fails on invalid UTF-8
  ASSERT_EQ(records.size(), std::size(kCases));
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    EXPECT_EQ(records[i].textId, kCases[i].shown) << i;
  }
}

TEST_F(ListingTest, TreeDrawsTheNestingWithNamesAndPaths) {
  const std::string description = Write("nested.xml", kNested);
  const Result r = Run({"tree", description});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // A name, else a text id, else the id.
  EXPECT_EQ(r.out, description +
                       "\n"
                       "├── a  /a\n"
                       "│   ├── a1  /a/a1\n"
                       "│   │   └── x  /a/a1/x\n"
                       "│   └── T_A2\n"
                       "└── {b}\n"
                       "\n"
                       "3 directories, 2 files\n");

  // Lines of ASCII where the locale's character set is not UTF-8.
  for (const char* locale : {"LC_ALL=C", "LC_ALL=POSIX"}) {
    const Result ascii = Run({"tree", description}, {locale});
    EXPECT_EQ(ascii.out, description +
                             "\n"
                             "|-- a  /a\n"
                             "|   |-- a1  /a/a1\n"
                             "|   |   `-- x  /a/a1/x\n"
                             "|   `-- T_A2\n"
                             "`-- {b}\n"
                             "\n"
                             "3 directories, 2 files\n")
        << locale;
  }

  const Result json = Run({"tree", "--json", description});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(Outline(json.out),
            (std::vector<std::string>{"{a}", "  {a1}", "    {x}", "  {a2}", "{b}"}));

  // The access level decides what the tree holds, as it decides what ls lists.
  const std::string levels = Write("levels.xml", kListing);
  EXPECT_EQ(Outline(Run({"tree", "--json", levels}).out),
            (std::vector<std::string>{"{parts}", "  {p1}", "{usb}", "{log}"}));
  EXPECT_EQ(
      Outline(Run({"tree", "--json", levels, "--level", "2"}).out),
      (std::vector<std::string>{"{parts}", "  {p1}", "  {sub}", "    {p2}", "{usb}", "{log}"}));
}

TEST_F(ListingTest, TreeShowsTheChildrenOfARepeatedIdOnce) {
  // The library finds an id as its first element, so "r" inside "r" would list "r" without end.
  const std::string description = Write("loop.xml", R"(<root>
  <dir uuid="r" type="VIRT"><dir uuid="r" type="VIRT"/><file uuid="f" type="VIRT"/></dir>
  <dir uuid="s" type="VIRT"><dir uuid="r" type="VIRT"/></dir>
</root>)");
  const Result r = Run({"tree", "--json", description});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(Outline(r.out), (std::vector<std::string>{"{r}", "  {r} (repeated)", "  {f}", "{s}",
                                                      "  {r} (repeated)"}));
  EXPECT_EQ(Lines(r.err).size(), 1u);
  EXPECT_NE(r.err.find("warning: more than one directory has the id '{r}'"), std::string::npos);
}

TEST_F(ListingTest, TreeAndCheckWalkDeepTextDescriptions) {
  constexpr int kDepth = 1500;
  std::string text = "<root>";
  for (int i = 0; i < kDepth; ++i) text += "<dir uuid=\"d" + std::to_string(i) + "\" type=\"NCK\">";
  for (int i = 0; i < kDepth; ++i) text += "</dir>";
  text += "</root>";
  const std::string description = Write("deep.xml", text);
  const Result tree = Run({"tree", "--json", description});
  ASSERT_EQ(tree.status, 0) << tree.err;
  std::size_t entries = 0;
  for (std::size_t at = tree.out.find("\"children\":["); at != std::string::npos;
       at = tree.out.find("\"children\":[", at + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, static_cast<std::size_t>(kDepth));
  EXPECT_NE(tree.out.find("\"id\":\"{d1499}\""), std::string::npos);
  // The innermost directory closes first, the top-level array last.
  EXPECT_EQ(tree.out.substr(tree.out.size() - 5), "]}\n]\n");
  // Each level adds a slash to the logical path, which the record cuts at the 260th.
  const Result check = Run({"check", description});
  EXPECT_EQ(check.status, 1);
  const std::string dir259 = "<dir uuid=\"d259\"";
  EXPECT_EQ(Lines(ReplaceAll(check.out, description, "F")),
            (std::vector<std::string>{
                "F:1:" + std::to_string(text.find(dir259) + 1) +
                    ": warning: the record's logicalPath is 260 bytes, more than its field holds: "
                    "hosts get it cut to 259 bytes, and so do the elements it holds",
                "F: 1 warning"}));
}

TEST_F(ListingTest, LoadFailureIsStatusOne) {
  ExpectFailure(Run({"ls", Write("bad.xml", "<root><dir uuid=x/></root>")}), 1, "did not load");
  ExpectFailure(Run({"tree", Write("empty.xml", "")}), 1, "did not load");
}

}  // namespace
}  // namespace cncfs
