// compile run as its users run it: the binary form lists what the text lists, and what check
// finds errors in, or what does not parse, is refused with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ToolDescriptions.h"
#include "ToolRecords.h"
#include "ToolRun.h"

namespace cncfs {
namespace {

using namespace std::string_literals;
using test::kListing;
using test::ReadFile;
using test::Record;

class CompilerTest : public test::ToolTest {};

TEST_F(CompilerTest, CompiledDescriptionListsTheSameRecords) {
  const std::string text = Write("in.xml", kListing);
  const std::string binary = dir_.File("out.kvx");
  const Result compiled = Run({"compile", text, binary});
  ASSERT_EQ(compiled.status, 0) << compiled.err;
  EXPECT_EQ(compiled.out, "");
  EXPECT_EQ(compiled.err, "");
  for (const std::string level : {"0", "3"}) {
    SCOPED_TRACE(level);
    const std::vector<Record> fromText = List({"--level", level, text});
    EXPECT_EQ(fromText.size(), level == "0" ? 4u : 3u);
    EXPECT_EQ(List({"--level", level, binary}), fromText);
    EXPECT_EQ(List({"--level", level, binary, "parts"}), List({"--level", level, text, "parts"}));
    const Result textTree = Run({"tree", "--json", "--level", level, text});
    const Result binaryTree = Run({"tree", "--json", "--level", level, binary});
    EXPECT_EQ(binaryTree.out, textTree.out);
  }
}

// The example of the repository: it checks clean, its binary form lists exactly its records, with
// the built-in drive table and with its own drive map, and its drive map is made from its table.
TEST_F(CompilerTest, TheExample) {
  const std::string examples = CNCFS_EXAMPLES_DIR;
  const std::string text = examples + "/controller.xml";
  const std::string drives = examples + "/drives.map";
  const Result checked = Run({"check", text});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;

  const std::string binary = dir_.File("controller.kvx");
  ASSERT_EQ(Run({"compile", text, binary}).status, 0);
  for (const std::string level : {"0", "1", "2", "3", "7"}) {
    for (const bool withMap : {false, true}) {
      SCOPED_TRACE(level + (withMap ? " with the drive map" : ""));
      std::vector<std::string> args{"tree", "--json", "--level", level};
      if (withMap) args.insert(args.end(), {"--drive-map", drives});
      std::vector<std::string> ofText = args;
      ofText.insert(ofText.end(), {text});
      std::vector<std::string> ofBinary = args;
      ofBinary.insert(ofBinary.end(), {binary});
      const Result fromText = Run(ofText);
      ASSERT_EQ(fromText.status, 0) << fromText.err;
      EXPECT_EQ(Run(ofBinary).out, fromText.out);
    }
  }
  EXPECT_EQ(List({"--level", "0", text}).size(), 12u);  // the hidden one not

  const std::string made = dir_.File("drives.map");
  ASSERT_EQ(Run({"drive-map", "make", examples + "/drives.txt", made}).status, 0);
  EXPECT_EQ(ReadFile(made), ReadFile(drives));
}

// A description with errors that check reports would carry them into the binary form unseen:
// refused, unless --force. --force writes what parses: the errors of the builders, which leave
// elements out, and a NUL byte, which ends the text the reader sees.
TEST_F(CompilerTest, CompileRefusesWhatCheckFindsErrorsIn) {
  const std::string binary = Write("out.kvx", "earlier");
  const struct Case {
    std::string text;
    const char* errors;
  } kCases[] = {
      {"<root>\n  <dir uuid=\"d\" type=\"VIRT\"><Dir uuid=\"e\" type=\"VIRT\"/></dir>\n</root>",
       "1 error"},
      {"<root>\n  <file uuid=\"f\"/>\n  <file type=\"VIRT\"/>\n</root>", "1 error"},
      {"<root><file uuid=\"f\" type=\"VIRT\"/></root>\n<VirtualNames><f/><f/></VirtualNames>",
       "1 error"},
      {"<Root><dir uuid=\"d\" type=\"VIRT\"/></Root>", "2 errors"},
      {"<root><file uuid=\"f\" type=\"CF\" attr=\"root\"/></root>", "1 error"},
      {"<root><file uuid=\"f\" type=\"CF\"><dir uuid=\"d\" type=\"CF\"/></file></root>", "1 error"},
      {"<!-- c -->\0<root><dir/></root>"s, "2 errors"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string text = Write("in.xml", c.text);
    ExpectFailure(Run({"compile", text, binary}), 1,
                  std::string(c.errors) +
                      " that 'cncfs check' reports; nothing written, --force writes it all the "
                      "same)\n");
    EXPECT_EQ(ReadFile(binary), "earlier");
    const Result forced = Run({"compile", "--force", text, "-o", binary});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.err, "");
    EXPECT_EQ(Run({"check", binary}).status, 1) << "the errors are carried along";
    Write("out.kvx", "earlier");
  }
  ExpectFailure(Run({"ls", "--force", Write("in.xml", kListing)}), 2, "unknown option '--force'");
}

// Text that does not parse gives the library nothing to load and compile nothing to write, with
// --force or without: the message says why, and suggests no --force.
TEST_F(CompilerTest, CompileRefusesTextThatDoesNotParse) {
  const std::string binary = Write("out.kvx", "earlier");
  const std::string compiled = dir_.File("compiled.kvx");
  ASSERT_EQ(Run({"compile", Write("listing.xml", kListing), compiled}).status, 0);
  const struct Case {
    std::string text;
    const char* message;  // after "cncfs: " and the file's name
  } kCases[] = {
      {"<root>\n  <dir uuid=abc/>\n</root>",
       ":2:13: syntax error at 'abc': the library loads nothing from this description (1 error "
       "that 'cncfs check' reports; nothing written)"},
      {"<root>\n",
       ":1:1: the <root> that begins here is never closed (the file ends at 2:1): the library "
       "loads nothing from this description (1 error that 'cncfs check' reports; nothing "
       "written)"},
      {"",
       ": the file is empty: the library loads nothing from it (1 error that 'cncfs check' "
       "reports; nothing written)"},
      // Of several errors the one that ends the reading.
      {"<root><file uuid=\"f\"/></root>\n<x y=z/>",
       ":2:6: syntax error at 'z': the library loads nothing from this description (2 errors "
       "that 'cncfs check' reports; nothing written)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    const std::string text = Write("in.xml", c.text);
    for (const bool force : {false, true}) {
      std::vector<std::string> args{"compile", text, binary};
      if (force) args.push_back("--force");
      const Result r = Run(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "cncfs: " + text + c.message + "\n");
      EXPECT_EQ(ReadFile(binary), "earlier");
    }
  }
  // Bytes the library would not read as text.
  const std::string bom = Write("bom.xml", "\xEF\xBB\xBF" + std::string(kListing));
  const std::string misnamed = Write("misnamed.xml", ReadFile(compiled));
  for (const bool force : {false, true}) {
    std::vector<std::string> args{"compile", bom, binary};
    if (force) args.push_back("--force");
    EXPECT_EQ(Run(args).err, "cncfs: '" + bom +
                                 "' begins with a UTF-8 byte-order mark, which the library does "
                                 "not skip: remove the byte-order mark; nothing written\n");
    args[1] = misnamed;
    EXPECT_EQ(Run(args).err, "cncfs: '" + misnamed +
                                 "' looks like a binary description: name it .kvx; nothing "
                                 "written\n");
  }
  EXPECT_EQ(ReadFile(binary), "earlier");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()),
                          std::filesystem::directory_iterator()),
            8)
      << "no file but the inputs, out.kvx, compiled.kvx and the two output captures";
}

}  // namespace
}  // namespace cncfs
