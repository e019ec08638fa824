// drive-map make and show run as their users run them: the file made from a table and shown
// back, its bytes, and the tables, files and targets refused, by them and by the commands that
// take a drive map.
#include <gtest/gtest.h>

#include <filesystem>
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
using test::Lines;
using test::ReadFile;
using test::Record;
using test::ReplaceAll;

class DriveMapTableTest : public test::ToolTest {};

TEST_F(DriveMapTableTest, DriveMapMakeThenShowRoundTrips) {
  const std::string table = Write("drives.txt",
                                  "# drives of a test machine\n"
                                  "\n"
                                  "n: /nckfs\n"
                                  "  f:\t /opt/oem dir\\with back\\slashes  \n"
                                  "   # an indented comment\n"
                                  "c: ./\r\n"
                                  "KvOemStartupBmp F:\\ico\\start up.bmp");
  const std::string map = dir_.File("drives.map");
  const Result made = Run({"drive-map", "make", table, map});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  const Result shown = Run({"drive-map", "show", map});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out,
            "n:\t/nckfs\n"
            "f:\t/opt/oem dir\\with back\\slashes\n"
            "c:\t./\n"
            "KvOemStartupBmp\tF:\\ico\\start up.bmp\n");
  // What show prints makes the same file again.
  const std::string again = dir_.File("again.map");
  ASSERT_EQ(Run({"drive-map", "make", Write("shown.txt", shown.out), again}).status, 0);
  EXPECT_EQ(ReadFile(again), ReadFile(map));

  // The library translates paths with the map made.
  const std::string description =
      Write("d.xml", R"(<root><file uuid="a" type="CF" path="F:\x\y.txt"/></root>)");
  const std::vector<Record> records = List({description, "--drive-map", map});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].path, "/opt/oem dir/with back/slashes/x/y.txt");
}

TEST_F(DriveMapTableTest, DriveMapFileHasTheStreamFormOfAMap) {
  const std::string map = dir_.File("one.map");
  ASSERT_EQ(Run({"drive-map", "make", Write("one.txt", "c: ./\n"), map}).status, 0);
  // Room for 16 entries, 1 entry, then "c:" and "./" in strings of capacity 256.
  EXPECT_EQ(ReadFile(map), std::string("\x10\0\0\0\x01\0\0\0"
                                       "\0\x01\0\0\x03\0\0\0c:\0"
                                       "\0\x01\0\0\x03\0\0\0./\0",
                                       30));
  // An existing file is replaced whole.
  ASSERT_EQ(Run({"drive-map", "make", Write("empty.txt", "# nothing\n"), map}).status, 0);
  EXPECT_EQ(ReadFile(map).substr(4), std::string(4, '\0'));
  const Result empty = Run({"drive-map", "show", map});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
}

TEST_F(DriveMapTableTest, DriveMapErrors) {
  const std::string table = Write("bad.txt",
                                  "c: ./\n"
                                  "C: /upper\n"
                                  "n:\n"
                                  "# comment\n"
                                  "  c:   /again  \n");
  const std::string map = dir_.File("bad.map");
  const Result r = Run({"drive-map", "make", table, map});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Lines(ReplaceAll(r.err, table, "T")),
            (std::vector<std::string>{
                "T:2: warning: the drive key 'C:' is never found: the library looks drive keys up "
                "in lower case",
                "T:3: error: the key 'n:' has no value",
                "T:5: error: the key 'c:' is given again (first on line 1); the library only ever "
                "finds the first",
                "cncfs: nothing written to '" + map + "'"}));
  EXPECT_FALSE(std::filesystem::exists(map));

  // A file that is no drive map, shown or given to a listing, which would then translate nothing.
  const std::string description = Write("d.xml", kListing);
  const std::string made = dir_.File("made.map");
  ASSERT_EQ(Run({"drive-map", "make", Write("one.txt", "c: ./\n"), made}).status, 0);
  const std::string whole = ReadFile(made);
  const struct Case {
    std::string file;
    const char* fragment;
  } kNotMaps[] = {
      {description, "is not a drive-map file"},
      {Write("short.map", "\x01\0\0"s), "shorter than the 8 bytes"},
      {Write("cut.map", whole.substr(0, whole.size() - 1)), "does not fit the file"},
      {Write("garbage.map", "\x10\0\0\0\xFF\xFF\xFF\x7F garbage"s), "is not a drive-map file"},
      // Text, but no table: no line with a key and a value, or a NUL byte.
      {Write("comment.txt", "# only a comment\n\n"), "is not a drive-map file: the "},
      {Write("key.txt", "onlykey\n"), "is not a drive-map file: the "},
      {Write("nul.txt", "c: ./\n\0\n"s), "is not a drive-map file: the "},
  };
  for (const Case& c : kNotMaps) {
    SCOPED_TRACE(c.file);
    ExpectFailure(Run({"drive-map", "show", c.file}), 1, c.fragment);
    ExpectFailure(Run({"ls", description, "--drive-map", c.file}), 1, c.fragment);
    ExpectFailure(Run({"tree", description, "--drive-map", c.file}), 1, c.fragment);
    ExpectFailure(Run({"check", "--drive-map", c.file, description}), 1, c.fragment);
  }
  // The table a drive-map file is made from, given in its place, and an empty file (which the
  // library would read as a map without entries; make writes 8 bytes for one): each refused in
  // words of its own.
  const auto tableMessage = [](const std::string& path) {
    return "cncfs: '" + path +
           "' is not a drive-map file: it is a drive-map table; turn it into "
           "a drive-map file with cncfs drive-map make '" +
           path + "' OUT\n";
  };
  const std::string empty = Write("empty.map", "");
  const struct {
    std::string file;
    std::string err;
  } kRefused[] = {
      {Write("table.txt", "c: ./\n"), tableMessage(dir_.File("table.txt"))},
      {Write("commented.txt", "# drives\n\n  n:\t/nckfs\r\n"),
       tableMessage(dir_.File("commented.txt"))},
      {Write("key.map", "KvOemStartupBmp F:\\ico\\start up.bmp"),
       tableMessage(dir_.File("key.map"))},
      {empty, "cncfs: '" + empty + "' is not a drive-map file: it is empty\n"},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.file);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"drive-map", "show", c.file},
          {"ls", description, "--drive-map", c.file},
          {"report", description, "--drive-map", c.file, "-o", dir_.File("page.html")}}) {
      const Result r = Run(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("page.html")));
  // A description where the map is to go is not overwritten, whatever its name: only its content
  // tells.
  const std::string compiled = dir_.File("compiled.kvx");
  ASSERT_EQ(Run({"drive-map", "make", Write("t.txt", "c: ./\n"), dir_.File("ok.map")}).status, 0);
  ASSERT_EQ(Run({"compile", description, compiled}).status, 0);
  for (const std::string& target :
       {Write("text.map", "\n  <root/>"), Write("binary.map", ReadFile(compiled)), description}) {
    SCOPED_TRACE(target);
    const std::string before = ReadFile(target);
    ExpectFailure(Run({"drive-map", "make", dir_.File("t.txt"), "-o", target}), 1,
                  "'" + target +
                      "' holds a description, which drive-map make does not overwrite; nothing "
                      "written\n");
    EXPECT_EQ(ReadFile(target), before);
  }
  // A map without entries, as make writes it, is one.
  const std::string none = dir_.File("none.map");
  ASSERT_EQ(Run({"drive-map", "make", Write("none.txt", "# nothing\n"), none}).status, 0);
  EXPECT_EQ(ReadFile(none).size(), 8u);
  EXPECT_EQ(Run({"ls", description, "--drive-map", none}).status, 0);
}

}  // namespace
}  // namespace cncfs
