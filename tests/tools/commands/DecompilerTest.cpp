// cncfs decompile run as its users run it: the text form of binary descriptions, which compiles
// back to the same bytes and listings; what the text form cannot hold refused, nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BinaryDocumentWriter.h"
#include "ProcessRunner.h"
#include "TempDir.h"
#include "ToolRun.h"
#include "XmlShape.h"
#include "XmlTree.h"

namespace cncfs {
namespace {

using namespace std::string_literals;
using test::Lines;
using test::ReadFile;

// An empty string comes back when times is zero or negative, because the loop body is then
// skipped.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A document node: its name, its attributes in order and its text, and its depth below the top.
struct Entry {
  // The top node has depth 0. An entry may be at most one deeper than the entry before it, because
  // Build takes its parent from the nodes already placed. Going back up by several levels at once
  // is allowed.
  int depth;
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
};

// The tree of entries given in pre-order; the first one is the top node.
void Build(const std::vector<Entry>& entries, XmlTree* tree) {
  // The entries on the path to the current node stay here, so the size is the depth at which the
  // next node can be hung. The pointers refer to nodes inside the tree, which must therefore
  // outlive this function's use of them.
  std::vector<XmlTree::Node*> open;  // the node placed last at each depth
  for (const Entry& entry : entries) {
    XmlAttributeList list;
    for (const auto& [key, value] : entry.attributes) {
      EXPECT_GE(list.Append(XmlAttribute(key.c_str(), value.c_str())), 0);
    }
    const XmlNode node(entry.name.c_str(), list, entry.text.c_str());
    // Cutting the path to depth entries leaves the parent last. With depths 0, 1, 2, 1, the fourth
    // entry finds three pointers, keeps one, and so becomes a second child of the top node. A
    // skipped depth would make resize add null pointers and hand one of them to SetCursor.
    open.resize(static_cast<std::size_t>(entry.depth));
    // Only an entry of depth 0 comes here. It has no parent to be added under, so it goes in as a
    // sibling at the top.
    if (open.empty()) {
      EXPECT_EQ(tree->AddSibling(&node), kTreeOk);
    } else {
      // The cursor must be on the parent before AddChild. The two moves after it then walk to the
      // last child, which is the node just added, so children end up in the order of the entries.
      EXPECT_EQ(tree->SetCursor(open.back()), kTreeOk);
      EXPECT_EQ(tree->AddChild(&node), kTreeOk);
      EXPECT_EQ(tree->GoFirstChild(), kTreeOk);
      EXPECT_EQ(tree->GoLastSibling(), kTreeOk);
    }
    // The pointer is taken from the cursor and not from the local node, which is destroyed at the
    // end of this pass of the loop.
    open.push_back(tree->GetCursor());
  }
}

// A chain of elements "a" nested depth levels deep below the top node.
std::vector<Entry> Chain(int depth) {
  // The top node is not counted in depth, so Chain(3) gives four entries, and Chain(0) the top
  // node alone.
  std::vector<Entry> entries{{0, "KvXmlDocument", {}, ""}};
  for (int d = 1; d <= depth; ++d) entries.push_back({d, "a", {}, ""});
  return entries;
}

class DecompilerTest : public test::ToolTest {
 protected:
  // Writes the tree straight through the document writer, without the compile command, so a test
  // can make binary files from trees that have no text form. Calling it again with the same name
  // replaces the file, which the refusal test relies on for each of its cases.
  std::string WriteBinary(const std::string& name, const std::vector<Entry>& entries) {
    XmlTree tree;
    Build(entries, &tree);
    const std::string path = dir_.File(name);
    EXPECT_EQ(WriteBinaryDocument(tree, path.c_str()), 0);
    return path;
  }
  // The "tree --json" output for the description at each access level.
  std::vector<std::string> Listings(const std::string& description) {
    // A failed run is reported but still adds its output, so there are five entries in a fixed
    // order and two results can be compared as a whole. Text and binary descriptions are both
    // accepted.
    std::vector<std::string> listings;
    for (const char* level : {"0", "1", "2", "3", "7"}) {
      const auto r = Run({"tree", "--json", "--level", level, "--description", description});
      EXPECT_EQ(r.status, 0) << description << " at level " << level << ": " << r.err;
      listings.push_back(r.out);
    }
    return listings;
  }
  // The files of the test directory, the output of the runs left out.
  std::vector<std::string> Files() {
    // A directory iterator gives names in no fixed order, so they are sorted before a test
    // compares them with a literal list or an earlier result.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      const std::string name = entry.path().filename().string();
      if (name != ".stdout" && name != ".stderr") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// ---------------------------------------------------------------------------------------------
// What compile wrote comes back as text that compiles to the same bytes.

struct RoundTrip {
  const char* name;
  std::string text;
  // Only this beginning is compared literally. The rest of the text is checked by compiling it
  // again.
  std::string start;  // how the text form begins
};

// Each of the 300 directories holds the next one, with a file placed before it as a sibling.
// Counting root as level 1, d0 is at level 2 and d299 at level 301, and the 300 end tags at the
// close match the directories opened in the loop.
std::string DeepDescription() {
  std::string text = "<root>\n";
  for (int i = 0; i < 300; ++i) {
    const std::string id = std::to_string(i);
    text += "<file uuid=\"f" + id + "\" type=\"CF\" path=\"/f" + id + "\"/>\n<dir uuid=\"d" + id +
            "\" type=\"CF\" attr=\"user\" path=\"/d" + id + "\">\n";
  }
  return text + Repeat("</dir>\n", 300) + "</root>\n";
}

TEST_F(DecompilerTest, CompiledDescriptionsComeBackAsTextThatCompilesToTheSameBytes) {
  // The "values" case separates what is kept from what is rewritten. Entities, raw bytes, line
  // breaks, a repeated attribute name and the spaces around text come back as they were. The
  // quotes of the declaration, the break between attributes and an empty element's end tag take
  // one standard form, and the XML comment disappears.
  const std::vector<RoundTrip> cases = {
      {"example", ReadFile(CNCFS_EXAMPLES_DIR "/controller.xml"),
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n  <dir uuid="},
      {"values",
       "<?xml version='1.0'?>\n<root>\n"
       "  <dir uuid=\"d1\" type=\"CF\" attr=\"user\" path=\"/a&lt;b>&amp;c\"\n"
       "       note=\"line one\nline two\r\n\ttab\" note=\"again\" empty=\"\">\n"
       "    <file uuid=\"f1\" type=\"CF\" attr=\"oem_low\" path=\"/caf\xC3\xA9/\xFF.txt\">"
       "  text with \"a quoted <b> stretch\" & > signs,\r\n 'and more'  </file>\n"
       "    <file uuid=\"f2\" type=\"CF\" path=\"/x\"></file><!-- gone -->\n"
       "  </dir>\n"
       "  <container uuid='c1' type='VIRT'><dir uuid='d2' type='USB' path='G:\\'/></container>\n"
       "</root>\n<VirtualNames><d1 textid=\"TXT_D1\"/><f1 textid=\"&#233;\"/></VirtualNames>\n",
       "<?xml version=\"1.0\"?>\n<root>\n  <dir uuid=\"d1\" type=\"CF\" attr=\"user\" "
       "path=\"/a&lt;b>&amp;c\" note=\"line one\nline two\r\n\ttab\" note=\"again\" empty=\"\">\n"
       "    <file uuid=\"f1\" type=\"CF\" attr=\"oem_low\" path=\"/caf\xC3\xA9/\xFF.txt\">"
       "  text with \"a quoted <b> stretch\" & > signs,\r\n 'and more'  </file>\n"
       "    <file uuid=\"f2\" type=\"CF\" path=\"/x\"/>\n  </dir>\n"},
      // Only a first node "xml" is written as a declaration.
      {"other prolog", "<?config a=\"1\"?><root><file uuid=\"f\" path=\"/f\"/></root>",
       "<config a=\"1\"/>\n<root>\n  <file uuid=\"f\" path=\"/f\"/>\n</root>\n"},
      {"deep", DeepDescription(), "<root>\n  <file uuid=\"f0\""},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = dir_.Write("in.xml", c.text);
    const std::string binary = dir_.File("in.kvx");
    // The cases share their file names, so from the second case on the output already exists, and
    // --force lets compile replace it. The ASSERT stops the test here because the later steps
    // would otherwise read the files of the case before.
    ASSERT_EQ(Run({"compile", "--force", text, binary}).status, 0);
    const auto decompiled = Run({"decompile", binary, dir_.File("out.xml")});
    ASSERT_EQ(decompiled.status, 0) << decompiled.err;
    EXPECT_EQ(decompiled.out + decompiled.err, "");
    const std::string out = ReadFile(dir_.File("out.xml"));
    // Taking a substring first means that a mismatch shows only the beginning and not the whole
    // text, which is long for the deep case. An output shorter than the expected start simply
    // compares unequal.
    EXPECT_EQ(out.substr(0, c.start.size()), c.start);
    ASSERT_EQ(Run({"compile", "--force", dir_.File("out.xml"), dir_.File("again.kvx")}).status, 0);
    EXPECT_EQ(ReadFile(dir_.File("again.kvx")), ReadFile(binary));
    EXPECT_EQ(Listings(dir_.File("out.xml")), Listings(text));
  }
}

TEST_F(DecompilerTest, AnyTreeTheTextFormHoldsListsTheSameOnceCompiled) {
  // Written by the document writer, not by compile, and deeper than the indentation goes.
  std::vector<Entry> entries = {
      {0, "KvXmlDocument", {}, ""},
      {1, "xml", {{"version", "1.0"}}, ""},
      {1, "root", {}, ""},
      {2, "dir", {{"uuid", "d"}, {"type", "CF"}, {"path", "/<&>\n"}, {"attr", "user"}}, ""},
      {3, "file", {{"uuid", "f"}, {"type", "CF"}, {"path", "/d/f"}}, " \"<\" "},
      {2, "container", {{"uuid", "c"}, {"type", "VIRT"}}, ""}};
  // This adds 600 containers at depths 3 to 602, each inside the one before, starting below the
  // container at depth 2.
  for (int d = 3; d < 603; ++d) entries.push_back({d, "container", {}, ""});
  const std::string binary = WriteBinary("in.kvx", entries);
  const auto decompiled = Run({"decompile", binary, dir_.File("out.xml")});
  ASSERT_EQ(decompiled.status, 0) << decompiled.err;
  const std::string out = ReadFile(dir_.File("out.xml"));
  // The attributes are expected in the order the tree holds them, with path before attr, and the
  // raw '<', '&' and line break in the value are expected unchanged.
  EXPECT_EQ(
      out.rfind("<?xml version=\"1.0\"?>\n<root>\n  <dir uuid=\"d\" type=\"CF\" path=\"/<&>\n\"",
                0),
      0u)
      << out.substr(0, 100);
  // A '<' inside quotes is allowed in text, and the spaces on both sides of the quoted part must
  // survive. The refusal cases below cover a '<' that stands outside quotes.
  EXPECT_NE(out.find("    <file uuid=\"f\" type=\"CF\" path=\"/d/f\"> \"<\" </file>\n"),
            std::string::npos);
  // With two more spaces at every level, the start tags of the 600 containers alone would take
  // 361800 spaces, well over this limit. Staying below it proves that deep lines share a largest
  // indentation.
  EXPECT_LT(out.size(), 250000u);  // the indentation stops growing
  ASSERT_EQ(Run({"compile", "--force", dir_.File("out.xml"), dir_.File("again.kvx")}).status, 0);
  // The first binary did not come from compile, so the two are compared by what they list and not
  // byte by byte.
  EXPECT_EQ(Listings(dir_.File("again.kvx")), Listings(binary));
  // The recompiled form decompiles to the same text.
  ASSERT_EQ(Run({"decompile", dir_.File("again.kvx"), dir_.File("again.xml")}).status, 0);
  EXPECT_EQ(ReadFile(dir_.File("again.xml")), out);
}

// ---------------------------------------------------------------------------------------------
// What the text form cannot hold is refused, where it is, and nothing is written.

struct Refused {
  const char* name;
  std::vector<Entry> entries;
  std::string problem;  // the line after "cncfs: IN.kvx"
};

// The root already holds one dir, which makes the expected places differ by name and depth. An
// added file at depth 2 is /root[1]/file[1], an added dir there is /root[1]/dir[2], and an entry
// at depth 3 falls inside the first dir.
std::vector<Entry> InRoot(Entry entry) {
  return {{0, "KvXmlDocument", {}, ""}, {1, "root", {}, ""}, {2, "dir", {}, ""}, std::move(entry)};
}

TEST_F(DecompilerTest, WhatTheTextFormCannotHoldIsRefusedWithItsPlace) {
  // Long places are shortened to the first 4 and last 8 steps: for the chain of 10001, 4 + 9989 +
  // 8 gives the full depth. The chain of 9999 is reported at level 9997, again 4 + 9985 + 8. Byte
  // positions in text count from 1, so the second '<' of "'<' <" is byte 5. An attribute is given
  // by its number when its name is repeated or is itself the problem.
  const std::vector<Refused> cases = {
      {"double quote", InRoot({2, "file", {{"uuid", "x"}, {"path", "a\"b"}}, ""}),
       ":/root[1]/file[1]: the value of 'path' holds a double quote"},
      {"apostrophe", InRoot({2, "dir", {{"path", "it's"}}, ""}),
       ":/root[1]/dir[2]: the value of 'path' holds an apostrophe"},
      {"repeated name", InRoot({3, "file", {{"p", "1"}, {"p", "'\""}}, ""}),
       ":/root[1]/dir[1]/file[1]: the value of attribute 2 'p' holds a double quote and an "
       "apostrophe"},
      {"element name", InRoot({2, "d:ir", {}, ""}), ":/root[1]/d:ir[1]: the element name 'd:ir'"},
      {"element name start", InRoot({2, "_x", {}, ""}), ":/root[1]/_x[1]: the element name '_x'"},
      {"attribute name", InRoot({3, "file", {{"a", ""}, {"x.y", "1"}}, ""}),
       ":/root[1]/dir[1]/file[1]: the name of attribute 2 'x.y'"},
      {"high byte name", InRoot({2, "caf\xC3\xA9", {}, ""}),
       ":/root[1]/caf\xC3\xA9[1]: the element name"},
      {"text and children",
       {{0, "KvXmlDocument", {}, ""},
        {1, "root", {}, ""},
        {2, "dir", {}, "text"},
        {3, "f", {}, ""}},
       ":/root[1]/dir[1]: the element has both text and child elements"},
      {"blank text", InRoot({3, "file", {}, " \t\r\n"}),
       ":/root[1]/dir[1]/file[1]: the text is whitespace only"},
      {"odd quote", InRoot({3, "file", {}, "it\"s \"x\""}), ": the text holds an odd number"},
      {"less-than", InRoot({3, "file", {}, "'<' <"}), "'<' outside quotes (byte 5)"},
      {"top name", {{0, "Top", {}, ""}, {1, "root", {}, ""}}, ": the top node is named 'Top'"},
      {"top attribute", {{0, "KvXmlDocument", {{"a", "b"}}, ""}}, ": the top node has 1 attribute"},
      {"top text", {{0, "KvXmlDocument", {}, "t"}}, ": the top node has text"},
      {"too deep", Chain(10001),
       ":/a[1]/a[1]/a[1]/a[1]/...(9989 levels).../a[1]/a[1]/a[1]/a[1]/a[1]/a[1]/a[1]/a[1]: the "
       "element is nested 10001 levels deep"},
      // Not deeper than the stack has entries, but deeper than it holds together with the
      // tags open around the element: found by reading the text back.
      {"deeper than read back", Chain(9999),
       "...(9985 levels).../a[1]/a[1]/a[1]/a[1]/a[1]/a[1]/a[1]/a[1]: the text reader stops at "
       "this element, nested 9997 levels deep"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string binary = WriteBinary("in.kvx", c.entries);
    const std::string output = dir_.File("out.xml");
    // The pass without an output file has to come first, since the second pass creates one.
    // Together they show that a refusal neither makes a file nor touches one that was there.
    for (const bool exists : {false, true}) {
      if (exists) dir_.Write("out.xml", "kept\n");
      const auto r = Run({"decompile", binary, output});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      const std::vector<std::string> lines = Lines(r.err);
      // One line for the single problem and one for the summary. The ASSERT also protects the two
      // indexed reads below.
      ASSERT_EQ(lines.size(), 2u) << r.err;
      EXPECT_EQ(lines[0].rfind("cncfs: " + binary, 0), 0u) << lines[0];
      EXPECT_NE(lines[0].find(c.problem), std::string::npos) << lines[0];
      EXPECT_EQ(lines[1], "cncfs: nothing written to '" + output +
                              "': the text form cannot hold '" + binary + "' as it is (1 problem)");
      const std::vector<std::string> left = exists ? std::vector<std::string>{"in.kvx", "out.xml"}
                                                   : std::vector<std::string>{"in.kvx"};
      // The whole directory is compared, so a temporary file left behind by the refused run would
      // fail here too.
      EXPECT_EQ(Files(), left);
      if (exists) {
        EXPECT_EQ(ReadFile(output), "kept\n");
      }
    }
    // Without this, the kept file would still be there in the first pass of the next case, which
    // expects in.kvx alone.
    std::filesystem::remove(output);
  }
}

TEST_F(DecompilerTest, ManyProblemsAreShownUpToTwentyAndCounted) {
  // The wrong top name is the first problem and the 30 files below bring one each, 31 in all.
  std::vector<Entry> entries = {{0, "Top", {}, ""}, {1, "root", {}, ""}};
  for (int i = 0; i < 30; ++i) entries.push_back({2, "file", {{"path", "\""}}, ""});
  const std::string binary = WriteBinary("in.kvx", entries);
  const auto r = Run({"decompile", binary, dir_.File("out.xml")});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = Lines(r.err);
  // Twenty problems, the count of the rest and the summary make 22 lines. The top node takes the
  // first of the twenty, so the last one shown is file 19, and 31 - 20 leaves the 11 counted after
  // it.
  ASSERT_EQ(lines.size(), 22u) << r.err;
  EXPECT_EQ(lines[0].rfind("cncfs: " + binary + ": the top node is named 'Top'", 0), 0u);
  EXPECT_EQ(lines[19], "cncfs: " + binary +
                           ":/root[1]/file[19]: the value of 'path' holds a double quote, which "
                           "the text form cannot hold");
  EXPECT_EQ(lines[20], "cncfs: 11 more problems");
  EXPECT_NE(lines[21].find("(31 problems)"), std::string::npos) << lines[21];
}

// ---------------------------------------------------------------------------------------------
// The command line and the input file.

TEST_F(DecompilerTest, WrongUsageAndUnusableInputsGetOneMessageAndNoFile) {
  using test::Frame;
  using test::FrameString;
  using test::FrameU32;
  const std::string binary = WriteBinary("in.kvx", Chain(1));
  std::string damaged = ReadFile(binary);
  // Flipping one bit near the end keeps the length as it was, so the damage has to be found from
  // the content and not from the size of the file.
  damaged[damaged.size() - 5] ^= 1;
  // A value that holds a byte 0: no string of the library holds one.
  const std::string zero = FrameU32(2) + FrameString("KvXmlDocument", 256) + FrameU32(0) +
                           FrameU32(0) + FrameString("", 0) + FrameU32(0) + FrameString("a", 256) +
                           FrameU32(16) + FrameU32(1) + FrameString("b", 256) +
                           FrameString("c\0d"s, 256) + FrameString("", 0) + FrameU32(1);
  // The link has an acceptable .xml name but leads to the input, so comparing the two names would
  // not show that writing the output would overwrite what is being read.
  std::filesystem::create_symlink(binary, dir_.File("link.xml"));
  struct Case {
    std::vector<std::string> args;
    // 2 for operands and file names that are wrong in themselves, 1 when the command line is in
    // order but a file cannot be read, converted or written.
    int status;
    std::string fragment;
  };
  // The Write calls inside the table create their input files while the table is being built. The
  // a.KVX case shows that the ending is matched without regard to upper and lower case.
  const std::vector<Case> cases = {
      {{"decompile"}, 2, "decompile needs IN.kvx -o OUT.xml"},
      {{"decompile", binary}, 2, "decompile needs the file to write: -o OUT.xml"},
      {{"decompile", binary, dir_.File("a.xml"), dir_.File("b.xml")},
       2,
       "decompile takes IN.kvx and OUT.xml, not 3 operands"},
      {{"decompile", binary, "-o", dir_.File("a.xml"), dir_.File("b.xml")}, 2, "given twice"},
      {{"decompile", dir_.Write("in.xml", "<root/>"), dir_.File("a.xml")}, 2, "must end in .kvx"},
      {{"decompile", binary, dir_.File("a.KVX")}, 2, "ends in .kvx"},
      {{"decompile", dir_.File("missing.kvx"), dir_.File("a.xml")}, 1, "cannot open"},
      {{"decompile", dir_.Write("bad.kvx", damaged), dir_.File("a.xml")},
       1,
       "is not an intact binary description: at byte"},
      {{"decompile", dir_.Write("zero.kvx", zero), dir_.File("a.xml")},
       1,
       "holds a zero byte before its end"},
      {{"decompile", dir_.Write("empty.kvx", ""), dir_.File("a.xml")}, 1, "the file is empty"},
      {{"decompile", binary, dir_.File("link.xml")}, 1, "is the input file itself"},
      {{"decompile", binary, dir_.File("no/such/a.xml")},
       1,
       "cannot write '" + dir_.File("no/such/a.xml") + "': the folder '" + dir_.File("no/such") +
           "' does not exist"},
      {{"decompile", binary, "-o", dir_.Path()}, 1, "is a directory, not a file"},
      {{"decompile", dir_.Write("text.kvx", "<root/>"), dir_.File("a.xml")},
       1,
       "looks like XML text: name it .xml; nothing written"},
  };
  // Taken after the table, whose construction adds files to the directory. A list made earlier
  // would differ from every later one.
  const std::vector<std::string> files = Files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    const auto r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.fragment), std::string::npos) << r.err;
    EXPECT_EQ(Files(), files);
  }
}

}  // namespace
}  // namespace cncfs
