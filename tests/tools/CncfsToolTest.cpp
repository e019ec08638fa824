// The cncfs command run as its users run it: every subcommand's output, exit status and messages
// on small description and drive-map files.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BinaryDocumentWriter.h"
#include "JsonReader.h"
#include "ProcessRunner.h"
#include "TempDir.h"
#include "XmlTree.h"

namespace cncfs {
namespace {

using namespace std::string_literals;
using test::Json;
using test::JsonReader;
using test::Lines;
using test::ReadFile;
using test::TempDir;

// ---------------------------------------------------------------------------------------------
// Element records as the command prints them.

struct Record {
  // The strings hold the text as the JSON carries it: id keeps its braces, as in "{parts}", and an
  // element with no text id has an empty textId. The expected records further down are written as
  // plain brace lists, so the order of the fields here must stay id, name, spare, textId, path,
  // logicalPath and then the three numbers.
  std::string id, name, spare, textId, path, logicalPath;
  long long accessLevel = 0, deviceType = 0, kind = 0;
  // Each field takes part, so EXPECT_EQ on two vectors of records fails on any difference. A field
  // added to Record has to be added here, in PrintTo and in the two tables of RecordOf, or a wrong
  // value in it would pass unnoticed.
  bool operator==(const Record& o) const {
    return id == o.id && name == o.name && spare == o.spare && textId == o.textId &&
           path == o.path && logicalPath == o.logicalPath && accessLevel == o.accessLevel &&
           deviceType == o.deviceType && kind == o.kind;
  }
};

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it
// must stay in the namespace of Record. Without it a mismatch would not show which field differs.
void PrintTo(const Record& r, std::ostream* out) {
  *out << "{" << r.id << " name=" << r.name << " spare=" << r.spare << " textId=" << r.textId
       << " path=" << r.path << " logical=" << r.logicalPath << " level=" << r.accessLevel
       << " device=" << r.deviceType << " kind=" << r.kind << "}";
}

// A record from a JSON object with exactly the record's nine members, in the record's order,
// followed in a tree by "repeated" (optional) and "children".
Record RecordOf(const Json& object, bool inTree) {
  // The order is the order the command must print, and the code below also relies on it: the first
  // six names are texts, the last three numbers, and a member is fetched by its position, not by
  // its name.
  static const char* const kNames[] = {"id",          "name",        "spare",      "textId", "path",
                                       "logicalPath", "accessLevel", "deviceType", "kind"};
  // This function returns a value, so it can only use EXPECT checks, since the ASSERT ones need a
  // void function. Each place that could not go on after a failed check therefore has its own
  // return.
  Record r;
  EXPECT_EQ(object.type, Json::Type::kObject);
  std::vector<std::string> names;
  // Collecting the names first lets one comparison cover missing, additional, misspelled and
  // misplaced members together.
  for (const auto& member : object.members) names.push_back(member.first);
  std::vector<std::string> expected(std::begin(kNames), std::end(kNames));
  if (inTree) {
    // "repeated" is accepted when it is there, and then only between the nine members and
    // "children". Whether an entry should have been repeated is not judged here; Outline puts the
    // mark into its lines, and the test compares those.
    if (object.Member("repeated") != nullptr) expected.push_back("repeated");
    expected.push_back("children");
  }
  EXPECT_EQ(names, expected);
  // The loops below index members 0 to 8 without looking at the size, so an object with other
  // members must not reach them. The caller then gets a record with empty texts and zeros, and the
  // test has already failed.
  if (names != expected) return r;
  // These two tables run parallel to kNames: texts[i] takes the member kNames[i], and numbers[i]
  // the member kNames[6 + i]. For example texts[4] is r.path, and kNames[4] is "path".
  std::string* texts[] = {&r.id, &r.name, &r.spare, &r.textId, &r.path, &r.logicalPath};
  long long* numbers[] = {&r.accessLevel, &r.deviceType, &r.kind};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(object.members[i].second.type, Json::Type::kString) << kNames[i];
    *texts[i] = object.members[i].second.text;
  }
  // The numbers come after the six texts, hence the offset: i = 0 reads member 6, accessLevel, and
  // i = 2 reads member 8, kind.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(object.members[6 + i].second.type, Json::Type::kNumber) << kNames[6 + i];
    *numbers[i] = object.members[6 + i].second.number;
  }
  return r;
}

// The records of "ls --json": one array of record objects.
std::vector<Record> ListedRecords(const std::string& output) {
  // The whole output must be one JSON document, so a stray line before or after the array is
  // expected to leave this empty. The raw output is added to the failure message, because there is
  // nothing else to show when parsing fails.
  const std::optional<Json> document = JsonReader(output).Document();
  EXPECT_TRUE(document.has_value()) << output;
  std::vector<Record> records;
  if (!document) return records;
  EXPECT_EQ(document->type, Json::Type::kArray);
  // Passing false makes RecordOf reject "children" and "repeated": entries of ls are flat, and
  // either member here is a failure.
  for (const Json& item : document->items) records.push_back(RecordOf(item, false));
  return records;
}

// Keeps the listing order and any duplicates, so comparing the result with a list of ids checks
// the order of the elements and not just which ones are there.
std::vector<std::string> Ids(const std::vector<Record>& records) {
  std::vector<std::string> ids;
  for (const Record& r : records) ids.push_back(r.id);
  return ids;
}

// The tree of "tree --json" as an outline: one line per entry, its id indented by two blanks per
// level, "(repeated)" after a repeated one; every record checked for its members.
std::vector<std::string> Outline(const std::string& output) {
  // The walk is depth first with a stack of its own. An entry gives its line when it is met, then
  // its children are pushed and finished before the next sibling is read, so the lines come out in
  // the order in which a tree is drawn.
  const std::optional<Json> document = JsonReader(output).Document();
  EXPECT_TRUE(document.has_value()) << output;
  std::vector<std::string> lines;
  if (!document || document->type != Json::Type::kArray) return lines;
  // The pointers lead into document, which is const and lives until the function returns, so they
  // stay valid however often the stack grows. The height of the stack is the depth of the array
  // being read.
  std::vector<std::pair<const Json*, std::size_t>> stack;  // an array and the index in it
  stack.emplace_back(&*document, 0);
  while (!stack.empty()) {
    // Both names refer into the last element of the stack, and a push may move the stack's
    // storage. That is why index is advanced when the entry is read, before the push at the end of
    // the loop, and why neither name is used after it.
    auto& [array, index] = stack.back();
    if (index == array->items.size()) {
      stack.pop_back();
      continue;
    }
    // entry refers into the document rather than into the stack, so it remains usable to the end
    // of this round.
    const Json& entry = array->items[index++];
    const Record record = RecordOf(entry, true);
    const bool repeated = entry.Member("repeated") != nullptr;
    // The top-level array alone gives a stack of one and no indent; an entry two levels further
    // down is read with a stack of three and gets four blanks, as "    {x}" for the file inside a1
    // inside a.
    lines.push_back(std::string(2 * (stack.size() - 1), ' ') + record.id +
                    (repeated ? " (repeated)" : ""));
    const Json* children = entry.Member("children");
    // An entry without the array is reported and treated as having no children. Its index has been
    // advanced already, so the walk goes on with the next sibling instead of meeting the same
    // entry again.
    if (children == nullptr || children->type != Json::Type::kArray) {
      ADD_FAILURE() << "no children array for " << record.id;
      continue;
    }
    // An empty array is pushed as well; the next round finds its index equal to its size and pops
    // it, so leaf entries need no case of their own.
    stack.emplace_back(children, 0);
  }
  return lines;
}

// from must not be empty: an empty text is found at every position, and the loop would not end.
// When from does not occur, the text comes back unchanged.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    // Steps over what was just inserted, so a replacement that contains from is not replaced
    // again. With from "a" and to "aa", the text "aa" becomes "aaaa" and the loop ends.
    at += to.size();
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// Descriptions.

// Three levels, all four access levels, several device types, text ids for some elements.
constexpr const char kListing[] = R"(<?xml version="1.0"?>
<root>
  <dir uuid="parts" type="NCK" attr="user" path="N:\MPF">
    <file uuid="p1" type="NCK" attr="user" path="N:\MPF\P1.MPF"/>
    <dir uuid="sub" type="NCK" attr="oem_low" path="N:\MPF\SUB">
      <file uuid="p2" type="NCK" attr="oem_low" path="N:\MPF\SUB\P2.MPF"/>
    </dir>
  </dir>
  <container uuid="usb" type="USB" attr="user" path="G:\"/>
  <file uuid="cfg" type="CF" attr="system" path="F:\cfg\machine.ini"/>
  <file uuid="log" type="RS232" path="E:\rs232\log.txt"/>
</root>
<VirtualNames>
  <parts textid="TXT_PARTS"/>
  <p1 textid="TXT_P1"/>
  <usb textid="TXT_USB"/>
</VirtualNames>
)";

// The record of the directory "parts" in kListing, with its path translated by the built-in drive
// table: "N:\MPF" becomes "/nckfs/_N_MPF_DIR". The attribute "user" gives level 3, the type NCK
// gives device type 3, and kind 1 marks a directory. A change to kListing has to be followed in
// these constants.
const Record kParts{
    "{parts}", "_N_MPF_DIR", "", "TXT_PARTS", "/nckfs/_N_MPF_DIR", "/TXT_PARTS", 3, 3, 1};
// A container has kind 1 like a directory. Its path "G:\" ends in a separator and so does the
// translated one, and the name is empty; the table of ls shows such an empty cell as "-".
const Record kUsb{"{usb}", "", "", "TXT_USB", "/card/sda1/", "/TXT_USB", 3, 2, 1};
// With no entry in VirtualNames the text id is empty and the logical path is a bare "/". The
// attribute "system" gives level 0, so this record is listed at level 0 alone; kind 2 marks a
// file.
const Record kCfg{
    "{cfg}", "machine.ini", "", "", "/card/oem/telvarion/hmi/cfg/machine.ini", "/", 0, 1, 2};
// The element has no attr, which gives it level 7. An element is listed when its own level is at
// least the one asked for, so this one shows at every level from 0 to 7.
const Record kLog{"{log}", "log.txt", "", "", "/tmp/hmi/rs232/log.txt", "/", 7, 5, 2};
// The logical path is made from the text ids along the way down: "/TXT_PARTS" of the directory
// followed by "/TXT_P1" of the file itself.
const Record kP1{"{p1}",
                 "P1._N_MPF_DIR",
                 "",
                 "TXT_P1",
                 "/nckfs/_N_MPF_DIR/P1._N_MPF_DIR",
                 "/TXT_PARTS/TXT_P1",
                 3,
                 3,
                 2};

// GoogleTest builds a new fixture object for each test, so each one starts with a directory of its
// own and no files left by another. Within one test the runs share the names of the two capture
// files, so they have to follow one another; what a run printed is taken from its Result, not from
// those files.
class CncfsToolTest : public ::testing::Test {
 protected:
  using Result = test::ProcessResult;

  // Runs the command with these arguments, standard input empty, and waits for it; in a UTF-8
  // locale unless the settings give another.
  Result Run(const std::vector<std::string>& args,
             const std::vector<std::string>& settings = {"LC_ALL=C.UTF-8"}) {
    // The first word is the program to start; the build passes its path in as a macro, so the
    // tests run the command just built and not an installed one.
    std::vector<std::string> words{CNCFS_TOOL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    // The captures lie in the same directory as the test's own files. A test that counts the files
    // there has to count these two as well, as CompileRefusesTextThatDoesNotParse does.
    return test::RunProcess(words, dir_.File(".stdout"), dir_.File(".stderr"), settings);
  }

  // Runs the command with standard input read from the file input.
  Result RunWithInput(const std::vector<std::string>& args, const std::string& input,
                      const std::vector<std::string>& settings = {"LC_ALL=C.UTF-8"}) {
    std::vector<std::string> words{CNCFS_TOOL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    // input is the path of a file, not the text to feed in: a test that wants to send text writes
    // it to a file first and passes the path that Write returns.
    return test::RunProcess(words, dir_.File(".stdout"), dir_.File(".stderr"), settings, input);
  }

  // A failure reported as the command's users expect it: the status, nothing on standard output
  // and one line on standard error, "cncfs: ..." (or, for wrong usage, "cncfs COMMAND: ...")
  // holding fragment.
  static void ExpectFailure(const Result& r, int status, const std::string& fragment) {
    // The captured error text is added to most of these checks, because the message usually tells
    // at once why the status is not the one expected.
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_EQ(r.out, "");
    // The optional groups allow three shapes: "cncfs: ", "cncfs ls: " and, for the two-word
    // commands, "cncfs drive-map make: ". The anchor at the start rejects anything printed ahead
    // of the message.
    EXPECT_TRUE(std::regex_search(r.err, std::regex("^cncfs( [a-z-]+( make| show)?)?: "))) << r.err;
    // One line only: a message that is wrapped, or followed by a second one, fails here. Tests of
    // output with several lines compare Lines(r.err) themselves.
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    // The fragment may stand anywhere in the message. A caller that wants to pin its end includes
    // the final newline in the fragment.
    EXPECT_NE(r.err.find(fragment), std::string::npos) << r.err;
  }

  // Returns the path of the file written, so that a call can stand directly among the arguments of
  // a run. Writing the same name again is how the table-driven tests use one file for many cases.
  std::string Write(const std::string& name, const std::string& content) {
    return dir_.Write(name, content);
  }

  // Writes tree in the binary form to name and returns its path.
  std::string WriteBinary(const std::string& name, XmlTree& tree) {
    // The writer reports success as 0. After a failure the path is returned all the same; the test
    // is marked as failed, and the command run on that path is likely to fail too.
    const std::string path = dir_.File(name);
    EXPECT_EQ(WriteBinaryDocument(tree, path.c_str()), 0);
    return path;
  }

  // The records "ls --json" lists for the description at these options.
  std::vector<Record> List(const std::vector<std::string>& args) {
    // Options, file and id may come in args in any order the command accepts, since they are only
    // appended after "ls --json".
    std::vector<std::string> all{"ls", "--json"};
    all.insert(all.end(), args.begin(), args.end());
    const Result r = Run(all);
    EXPECT_EQ(r.status, 0) << r.err;
    // Standard error must be empty, so List does not suit listings that come with a warning, such
    // as an empty one; those tests call Run and look at both outputs.
    EXPECT_EQ(r.err, "");
    return ListedRecords(r.out);
  }

  // Holds every file a test writes and the captured outputs of its runs. Being a member, it lives
  // exactly as long as the test that uses it.
  TempDir dir_;
};

// Builds nodes for trees that are written straight to the binary form, which can hold names and
// texts that XML text could not spell, such as an element name with a quote in it.
XmlNode Node(const char* name, std::vector<std::pair<const char*, std::string>> attributes) {
  XmlAttributeList list;
  for (const auto& [key, value] : attributes) {
    // The value is handed over as a C string, so it ends at its first NUL byte; tests cannot plant
    // a NUL in an attribute this way. Append answers with a negative number on failure.
    EXPECT_GE(list.Append(XmlAttribute(key, SharedString(value.c_str()))), 0);
  }
  return XmlNode(name, list, SharedString());
}

// ---------------------------------------------------------------------------------------------
// The command line.

TEST_F(CncfsToolTest, HelpAndVersion) {
  // Only the first element spells out its type. That fixes the type of the whole list and lets the
  // others be plain braces.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"help"}}) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can match only at position 0, so comparing the result
    // with 0 asks whether the text begins with these words. The tests use this form throughout for
    // prefixes.
    EXPECT_EQ(r.out.rfind("Usage: cncfs COMMAND", 0), 0u) << r.out;
    // One style: the description is an operand, the output follows -o.
    for (const char* word :
         {"ls FILE [ID]", "tree FILE", "check [FILE]...", "compile IN.xml -o OUT.kvx",
          "decompile IN.kvx -o OUT.xml", "report FILE -o OUT.html", "diff OLD NEW",
          "drive-map make IN.txt -o OUT", "drive-map show FILE", "help [COMMAND]",
          "--drive-map FILE", "--level L", "--json", "-V, --version"}) {
      EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    // The option --description is still accepted, as other tests here use it, but the help must
    // show only the operand form.
    EXPECT_EQ(r.out.find("--description"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
  // The help of one command: its usage, and the options it takes.
  const struct Case {
    std::vector<std::string> args;
    // Compared as a prefix of the output, so an entry may give the whole usage with its newline or
    // stop early. The entry for "help drive-map" ends in the middle of its second line.
    const char* usage;
    // True when the help of the command must list --level L, and so false for the commands that
    // take no level. Both directions are checked: help that shows the option for check or compile
    // fails as well.
    bool options;
  } kCommands[] = {
      {{"ls", "--help"}, "Usage: cncfs ls FILE [ID]", true},
      {{"help", "ls"}, "Usage: cncfs ls FILE [ID]", true},
      {{"tree", "-h", "--level", "0"}, "Usage: cncfs tree FILE", true},
      {{"help", "check"}, "Usage: cncfs check [--json] [--drive-map FILE] [FILE]...", false},
      {{"compile", "--help"}, "Usage: cncfs compile [--force] IN.xml -o OUT.kvx", false},
      {{"help", "decompile"}, "Usage: cncfs decompile IN.kvx -o OUT.xml", false},
      {{"report", "-h"}, "Usage: cncfs report FILE [--drive-map FILE] -o OUT.html", false},
      {{"diff", "--help"}, "Usage: cncfs diff OLD NEW", true},
      {{"drive-map", "--help"},
       "Usage: cncfs drive-map make IN.txt -o OUT\n       cncfs drive-map show FILE\n",
       false},
      {{"help", "drive-map"}, "Usage: cncfs drive-map make IN.txt -o OUT\n       cncfs", false},
      {{"drive-map", "show", "--help"}, "Usage: cncfs drive-map show FILE\n", false},
      {{"help", "drive-map", "make"}, "Usage: cncfs drive-map make IN.txt -o OUT\n", false},
      {{"help", "help"}, "Usage: cncfs help [COMMAND]\n", false},
      {{"help", "--help"}, "Usage: cncfs help [COMMAND]\n", false},
  };
  for (const Case& c : kCommands) {
    SCOPED_TRACE(c.usage);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
    // Comparing two truth values lets one check demand the option where it belongs and its absence
    // elsewhere.
    EXPECT_EQ(r.out.find("--level L") != std::string::npos, c.options) << r.out;
    // "Commands:" must not appear in the help of a single command: printing the general help after
    // the right usage line would fail here.
    EXPECT_EQ(r.out.find("Commands:"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // --version and -V alone, after any command, and before its operands are looked at.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"},
                                             {"-V"},
                                             {"ls", "--version"},
                                             {"tree", "-V", "missing.xml"},
                                             {"check", "--version"},
                                             {"compile", "-V"},
                                             {"decompile", "--version"},
                                             {"report", "--version"},
                                             {"diff", "-V"},
                                             {"drive-map", "--version"},
                                             {"drive-map", "make", "-V"},
                                             {"drive-map", "show", "--version"},
                                             {"help", "--version"}}) {
    // Two words are enough to tell most of the cases apart; a single option such as "-V" has no
    // second word, and args[1] would then be out of range.
    SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[1] : args[0]);
    // "tree -V missing.xml" succeeds although no such file exists, which shows that the version is
    // printed before any operand is opened; "compile -V" does the same with its operands missing
    // altogether.
    const Result version = Run(args);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("cncfs ") + CNCFS_VERSION + "\n");
    EXPECT_EQ(version.err, "");
  }
}

// The manual page's synopsis is what the commands' help says: each of its lines is the usage line
// of a command.
TEST_F(CncfsToolTest, TheManualPageShowsTheUsageTheHelpShows) {
  // The page is found relative to the examples folder, so packaging and examples must stay side by
  // side in the repository.
  const std::string page = ReadFile(std::string(CNCFS_EXAMPLES_DIR) + "/../packaging/cncfs.1");
  const std::size_t begin = page.find(".SH SYNOPSIS\n");
  // The search starts one character after the section's own ".SH", so it finds the heading of the
  // next section. If the first search failed, the addition wraps round to 0 and the check on begin
  // stops the test.
  const std::size_t end = page.find(".SH", begin + 1);
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // The synopsis as text: .B and .I give their words, the alternating macros their words joined.
  std::vector<std::string> synopsis{""};
  // Each entry of synopsis gathers the words of one usage. A ".br" line starts the next entry, and
  // every other line adds to the last one, which is why the list begins with one empty text.
  for (const std::string& line : Lines(page.substr(begin, end - begin))) {
    if (line == ".br") {
      synopsis.emplace_back();
      continue;
    }
    const std::size_t space = line.find(' ');
    // Lines without a blank, or not starting with a dot, are no macro with words and add nothing
    // to the synopsis.
    if (space == std::string::npos || line[0] != '.') continue;
    const std::string macro = line.substr(0, space);
    // The page writes hyphens that must stay plain hyphens as a backslash and a hyphen; the help
    // has them bare, so they are turned back before the two are compared.
    std::string words = ReplaceAll(line.substr(space + 1), "\\-", "-");
    if (macro == ".RB" || macro == ".RI" || macro == ".IR" || macro == ".BR") {
      // The alternating macros set their words next to each other without blanks. A line ".RB [
      // \-\-json ]" has the words "[ --json ]" at this point and becomes "[--json]".
      words = ReplaceAll(words, " ", "");
    } else if (macro != ".B" && macro != ".I") {
      // This also passes over the ".SH SYNOPSIS" line itself, with which the cut-out section
      // begins.
      continue;
    }
    // The pieces of one usage are joined by a single blank, with none before the first, as the
    // help prints them.
    synopsis.back() += (synopsis.back().empty() ? "" : " ") + words;
  }
  // Ten usages of commands and the general one, which stands last. A command added to the tool
  // needs its line in the page and a new number here.
  ASSERT_EQ(synopsis.size(), 11u);
  EXPECT_EQ(synopsis.back(), "cncfs [-h|--help|-V|--version]");
  // The general line belongs to no command, so there is no help of one command to compare it with.
  synopsis.pop_back();
  for (const std::string& usage : synopsis) {
    SCOPED_TRACE(usage);
    // "help" and the command's name: the words after "cncfs" up to its first operand or option.
    std::vector<std::string> words{"help"};
    std::istringstream in(usage.substr(std::string("cncfs ").size()));
    // For "cncfs drive-map make IN.txt -o OUT" this collects "drive-map" and "make" and stops at
    // "IN.txt", whose capital does not match. An operand or option in brackets ends the loop in
    // the same way.
    for (std::string word; in >> word && std::regex_match(word, std::regex("[a-z][a-z-]*"));) {
      words.push_back(word);
    }
    const Result help = Run(words);
    EXPECT_EQ(help.status, 0);
    // The newline is part of the comparison, so the help's first line has to end where the page's
    // does; an option added to the help alone makes this fail.
    EXPECT_EQ(help.out.rfind("Usage: " + usage + "\n", 0), 0u) << help.out;
  }
}

// A usage error names what is wrong as it was written, what was probably meant, and the help of
// the command it is an error of.
TEST_F(CncfsToolTest, UsageErrorsSayWhatWasMeantAndWhereHelpIs) {
  // A real, loadable description is used so that the error reported can only be about the usage
  // and not about the file.
  const std::string description = Write("d.xml", kListing);
  const struct Case {
    std::vector<std::string> args;
    // The whole line without its newline. These cases pin the exact wording, including the
    // suggestion and the command whose help is named, where BadUsageIsStatusTwoWithOneLine checks
    // only fragments.
    std::string err;
  } kCases[] = {
      {{}, "cncfs: no command given. See 'cncfs --help'."},
      {{"frob"}, "cncfs: unknown command 'frob'. See 'cncfs --help'."},
      {{"LS", description}, "cncfs: unknown command 'LS'; did you mean 'ls'? See 'cncfs --help'."},
      {{"tre", description},
       "cncfs: unknown command 'tre'; did you mean 'tree'? See 'cncfs --help'."},
      {{"--frob"}, "cncfs: unknown option '--frob'. See 'cncfs --help'."},
      {{"--hlep"}, "cncfs: unknown option '--hlep'; did you mean '--help'? See 'cncfs --help'."},
      {{"ls", description, "--levl", "3"},
       "cncfs ls: unknown option '--levl'; did you mean '--level'? See 'cncfs ls --help'."},
      {{"diff", description, description, "--jsno"},
       "cncfs diff: unknown option '--jsno'; did you mean '--json'? See 'cncfs diff --help'."},
      {{"ls", description, "--level", "OEM_LOW"},
       "cncfs ls: --level takes an access level from 0 to 7 or system, oem_high, oem_low or "
       "user, not 'OEM_LOW'; did you mean 'oem_low'? See 'cncfs ls --help'."},
      {{"tree", description, "--level=oem-low"},
       "cncfs tree: --level takes an access level from 0 to 7 or system, oem_high, oem_low or "
       "user, not 'oem-low'; did you mean 'oem_low'? See 'cncfs tree --help'."},
      {{"report", description, "-o"},
       "cncfs report: option '-o' needs a value. See 'cncfs report --help'."},
      {{"report", description, "--output"},
       "cncfs report: option '--output' needs a value. See 'cncfs report --help'."},
      {{"drive-map", "mkae"},
       "cncfs drive-map: unknown drive-map command 'mkae'; did you mean 'make'? See 'cncfs "
       "drive-map --help'."},
      {{"drive-map", "show", "a.map", "b.map"},
       "cncfs drive-map show: drive-map show takes FILE, not 2 operands. See 'cncfs drive-map "
       "show --help'."},
      {{"help", "lss"},
       "cncfs help: unknown command 'lss'; did you mean 'ls'? See 'cncfs help --help'."},
      {{"diff", "-", "-"},
       "cncfs diff: only one operand may be '-': standard input can be read only once (to name a "
       "file called '-', write ./-). See 'cncfs diff --help'."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.err);
    const Result r = Run(c.args);
    // Status 2 stands for wrong usage in these tests, as opposed to 1 for a file that cannot be
    // read or a description that does not load.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + "\n");
  }
}

TEST_F(CncfsToolTest, BadUsageIsStatusTwoWithOneLine) {
  const std::string description = Write("d.xml", kListing);
  const struct Case {
    std::vector<std::string> args;
    // A part that is particular to the case; ExpectFailure checks the rest of the shape, that is
    // the prefix, the single line and the empty standard output.
    const char* fragment;
  } kCases[] = {
      {{"ls"}, "ls needs FILE [ID]"},
      {{"ls", "--description"}, "'--description' needs a value"},
      {{"ls", "--bogus", description}, "unknown option '--bogus'"},
      {{"ls", description, "--level", "8"}, "from 0 to 7 or system, oem_high"},
      {{"ls", description, "--level", "User"}, "not 'User'; did you mean 'user'?"},
      {{"ls", description, "--level=x"}, "not 'x'. See"},
      {{"ls", description, "--json=yes"}, "'--json' takes no value"},
      {{"ls", description, "a", "b"}, "ls takes FILE [ID], not 3 operands"},
      // The description of --description is the first operand.
      {{"ls", "--description", description, description, "a"}, "ls takes FILE [ID], not 3"},
      {{"ls", "-o", dir_.File("out"), description}, "unknown option '-o'"},
      {{"tree", description, "extra"}, "tree takes FILE, not 2 operands"},
      {{"check", "--force", description}, "unknown option '--force'"},
      {{"check", description, "-", "-"}, "only one operand may be '-'"},
      {{"ls", "-", "--drive-map", "-"}, "only one operand may be '-'"},
      {{"compile", "a.xml"}, "compile needs the file to write: -o OUT.kvx"},
      {{"compile", description, "-o", dir_.File("a.kvx"), dir_.File("b.kvx")},
       "the file to write is given twice: with -o and as the last operand"},
      {{"compile", description, dir_.File("out.xml")}, "must end in .kvx"},
      {{"compile", description, "--output", dir_.File("out.xml")}, "must end in .kvx"},
      {{"compile", dir_.File("in.kvx"), "-o", dir_.File("out.kvx")}, "binary form already"},
      {{"decompile", dir_.File("in.kvx")}, "decompile needs the file to write: -o OUT.xml"},
      {{"report", description}, "report needs the file to write: -o OUT.html"},
      {{"report", description, dir_.File("out.html")}, "report takes FILE, not 2 operands"},
      {{"drive-map"}, "'make' or 'show'"},
      {{"drive-map", "frob"}, "unknown drive-map command 'frob'"},
      {{"drive-map", "--frob"}, "unknown option '--frob'"},
      {{"drive-map", "make", "in.txt"}, "drive-map make needs the file to write: -o OUT"},
      {{"drive-map", "show"}, "drive-map show needs FILE"},
      {{"help", "frob"}, "unknown command 'frob'"},
      {{"help", "ls", "tree"}, "help takes one command"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fragment);
    ExpectFailure(Run(c.args), 2, c.fragment);
  }
  // Several cases name an output correctly and are wrong elsewhere. None of those outputs may
  // exist afterwards, so the usage must be judged before anything is opened for writing; "-" is in
  // the list because it must not be taken for a file name.
  for (const char* name : {"out.xml", "out", "a.kvx", "b.kvx", "out.html", "-"}) {
    EXPECT_FALSE(std::filesystem::exists(dir_.File(name))) << name;
  }
}

TEST_F(CncfsToolTest, MissingFilesAreStatusOneWithOneLine) {
  const std::string description = Write("d.xml", kListing);
  const std::string table = Write("t.txt", "c: ./\n");
  const std::string missing = dir_.File("missing");
  // Shared by the cases below, so that every command has to use the same words for a directory,
  // whether it meant to read it or to write it.
  const std::string directory = "'" + dir_.Path() + "' is a directory, not a file";
  // The message names the folder that is missing, not only the output file, and the cases put both
  // parts together with the reason at the end.
  const std::string noFolder = "the folder '" + dir_.File("no/such") + "' does not exist";
  const struct Case {
    std::vector<std::string> args;
    // Several fragments are put together from paths known only at run time, so this owns its text
    // instead of pointing to a literal.
    std::string fragment;
  } kCases[] = {
      {{"ls", missing}, "cannot open the description"},
      {{"tree", missing + ".kvx"}, "cannot open the description"},
      {{"ls", description, "--drive-map", missing},
       "cannot open the drive-map file '" + missing + "'"},
      {{"check", missing}, "cannot open"},
      {{"check", missing + ".kvx"}, "cannot open"},
      {{"check", "--drive-map", missing, description}, "cannot open"},
      {{"compile", missing, dir_.File("out.kvx")}, "cannot open"},
      {{"drive-map", "make", missing, dir_.File("out.map")}, "cannot open"},
      {{"drive-map", "show", missing}, "cannot open"},
      // A directory, read or written, in one wording.
      {{"ls", dir_.Path()}, directory},
      {{"tree", "--description", dir_.Path()}, directory},
      {{"ls", description, "--drive-map", dir_.Path()}, directory},
      {{"check", dir_.Path()}, directory},
      {{"compile", dir_.Path(), "-o", dir_.File("out.kvx")}, directory},
      {{"drive-map", "make", dir_.Path(), "-o", dir_.File("out.map")}, directory},
      {{"drive-map", "show", dir_.Path()}, directory},
      {{"drive-map", "make", table, dir_.Path()}, directory},
      // An output whose folder does not exist, in one wording.
      {{"compile", description, dir_.File("no/such/out.kvx")},
       "cannot write '" + dir_.File("no/such/out.kvx") + "': " + noFolder},
      {{"compile", description, "-o", dir_.File("no/such/out.kvx")},
       "cannot write '" + dir_.File("no/such/out.kvx") + "': " + noFolder},
      {{"drive-map", "make", table, dir_.File("no/such/out.map")},
       "cannot write '" + dir_.File("no/such/out.map") + "': " + noFolder},
      {{"report", description, "-o", dir_.File("no/such/out.html")},
       "cannot write '" + dir_.File("no/such/out.html") + "': " + noFolder},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fragment);
    // The arguments are well formed here and only the files are at fault, which gives status 1
    // rather than the 2 of wrong usage.
    ExpectFailure(Run(c.args), 1, c.fragment);
  }
  // Two of the cases name these outputs with an input that is missing, and two with a directory as
  // the input: a failed read must not leave an empty output behind.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out.kvx")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out.map")));
}

// "-" is standard input for every file a command reads, in either form of a description, and
// standard output for every file it writes; check with no file is a filter. Standard input is
// read from a temporary copy that is gone afterwards.
TEST_F(CncfsToolTest, DashIsStandardInputAndOutput) {
  // The same description is prepared in both forms, with a drive map and a listing for comparison.
  // These runs happen before the local Run below is declared and so use the plain fixture
  // settings.
  const std::string text = Write("d.xml", kListing);
  const std::string binary = dir_.File("d.kvx");
  ASSERT_EQ(Run({"compile", text, "-o", binary}).status, 0);
  const std::string map = dir_.File("d.map");
  ASSERT_EQ(Run({"drive-map", "make", Write("t.txt", "f: /oem\n"), map}).status, 0);
  const std::string listing = Run({"ls", "--json", text}).out;
  // The comparisons further down would hold trivially if both listings were empty after a failure,
  // so the test stops here in that case.
  ASSERT_FALSE(listing.empty());
  // The temporary directory of the runs, empty again after each.
  const std::string temporary = dir_.File("tmp");
  // TMPDIR points the command to a directory that nothing else writes to, which makes it possible
  // to ask at the end whether a temporary copy is still there.
  std::filesystem::create_directory(temporary);
  const std::vector<std::string> settings{"LC_ALL=C.UTF-8", "TMPDIR=" + temporary};
  // Takes the place of the fixture's Run for the rest of the test, so no call below can forget the
  // settings. The fixture's own function is reached by its qualified name; the plain name would
  // mean the variable being declared.
  const auto Run = [&](const std::vector<std::string>& args) {
    return CncfsToolTest::Run(args, settings);
  };
  const auto RunWithInput = [&](const std::vector<std::string>& args, const std::string& input) {
    return CncfsToolTest::RunWithInput(args, input, settings);
  };

  // Descriptions from standard input, as text and in the binary form.
  for (const std::string& input : {text, binary}) {
    SCOPED_TRACE(input);
    // Compared with the listing made from the text file: for both forms on standard input the
    // records must be the same to the byte, so the form has to be recognised from the content, as
    // there is no file name to go by.
    const Result listed = RunWithInput({"ls", "--json", "-"}, input);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, listing);
    const Result tree = RunWithInput({"tree", "-"}, input);
    EXPECT_EQ(tree.status, 0) << tree.err;
    // The first line of the tree is otherwise the path of the description; for standard input a
    // name in angle brackets stands in its place.
    EXPECT_EQ(tree.out.rfind("<stdin>\n", 0), 0u) << tree.out;
    const Result checked = RunWithInput({"check"}, input);
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out, "<stdin>: no problems found\n");
    EXPECT_EQ(RunWithInput({"check", "-"}, input).out, "<stdin>: no problems found\n");
    // The same content on both sides, once by name and once from standard input, has no
    // differences and gives status 0. In the second call the forms differ in one round of the
    // loop, and that is no difference either.
    EXPECT_EQ(RunWithInput({"diff", input, "-"}, input).status, 0);
    EXPECT_EQ(RunWithInput({"diff", "-", text}, input).status, 0);
  }
  // Outputs to standard output, byte for byte the files.
  const Result compiled = RunWithInput({"compile", "-", "-o", "-"}, text);
  EXPECT_EQ(compiled.status, 0) << compiled.err;
  // The content of a file holding binary data must come through standard output unchanged, with no
  // message mixed into it.
  EXPECT_EQ(compiled.out, ReadFile(binary));
  EXPECT_EQ(Run({"compile", text, "-"}).out, ReadFile(binary));
  const Result decompiled = Run({"decompile", binary, "-"});
  EXPECT_EQ(decompiled.status, 0) << decompiled.err;
  EXPECT_NE(decompiled.out.find("<dir uuid=\"parts\""), std::string::npos) << decompiled.out;
  EXPECT_EQ(RunWithInput({"decompile", "-", "--output=-"}, binary).out, decompiled.out);
  EXPECT_EQ(Run({"drive-map", "make", Write("t2.txt", "f: /oem\n"), "-"}).out, ReadFile(map));
  const Result page = Run({"report", text, "-o", "-"});
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.out.rfind("<!DOCTYPE html>", 0), 0u);
  // A drive-map file and a table from standard input.
  EXPECT_EQ(RunWithInput({"drive-map", "show", "-"}, map).out, "f:\t/oem\n");
  // Here both operands are "-": the first is read and the second written, so this is not the
  // refused case of two inputs from standard input.
  EXPECT_EQ(RunWithInput({"drive-map", "make", "-", "-"}, dir_.File("t.txt")).out, ReadFile(map));
  // Level 0 is needed because cfg is visible only there. The map has the one entry "f: /oem", so
  // the path "F:\cfg\machine.ini" comes out as "/oem/cfg/machine.ini".
  const Result mapped = RunWithInput({"ls", "--json", text, "--level=0", "--drive-map", "-"}, map);
  EXPECT_EQ(mapped.status, 0) << mapped.err;
  EXPECT_NE(mapped.out.find("/oem/cfg/machine.ini"), std::string::npos) << mapped.out;
  // check reads its descriptions itself, but a drive map on standard input as the others do.
  const Result checkedWithMap = RunWithInput({"check", "--drive-map", "-", text}, map);
  EXPECT_EQ(checkedWithMap.err, "");
  // The map knows only the drive f:, while kListing also has paths on n:, g: and e:. Getting this
  // warning proves that the map from standard input was really used.
  EXPECT_NE(checkedWithMap.out.find("which the drive map does not have"), std::string::npos)
      << checkedWithMap.out;
  // What does not load is named as standard input.
  ExpectFailure(RunWithInput({"ls", "-"}, Write("bad.xml", "<root><dir uuid=x/></root>")), 1,
                "the library did not load the description '<stdin>'");
  // Text where a binary description is needed gives status 2 here, unlike the failed load just
  // above, which gives 1.
  ExpectFailure(RunWithInput({"decompile", "-", "-o", dir_.File("out.xml")}, text), 2,
                "standard input holds no binary description");
  // No file called "-" is read or written; ./- names one.
  EXPECT_FALSE(std::filesystem::exists("-"));
  const std::string dash = Write("-", kListing);
  // The shell changes into the test's directory first, so that "./-" means the file written there.
  // The paths are passed as positional parameters, with "sh" filling the place of $0, and so need
  // no quoting inside the script.
  const Result named = test::RunProcess(
      {"/bin/sh", "-c", "cd \"$1\" && \"$2\" ls --json ./-", "sh", dir_.Path(), CNCFS_TOOL_PATH},
      dir_.File(".stdout"), dir_.File(".stderr"));
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, listing);
  // The file called "-" still holds what was written to it, so no output meant for standard output
  // went there.
  EXPECT_EQ(ReadFile(dash), kListing);
  // Covers every run made through the two local functions, failing ones included: each must have
  // removed its copy by now.
  EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "a temporary copy was left behind";
}

// check with no operand reads standard input unless it is a terminal, where it would wait for
// someone to type a description.
TEST_F(CncfsToolTest, CheckWithoutFilesOnATerminalIsWrongUsage) {
  // A pseudo-terminal is the way to give the command a standard input that is a terminal without
  // anyone at the keyboard. O_NOCTTY keeps it from becoming the controlling terminal of the test
  // process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  // The other side can be opened only after both calls have succeeded. Where the system offers no
  // pseudo-terminal the test is skipped rather than failed, and the descriptor is closed first
  // because the skip returns from the function.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    if (master >= 0) close(master);
    GTEST_SKIP() << "no pseudo-terminal";
  }
  // ptsname returns a pointer to storage that a later call may overwrite, so the name is copied at
  // once.
  const std::string terminal = ptsname(master);
  const Result r = RunWithInput({"check"}, terminal);
  // Closed only after the command has ended: the terminal side depends on this descriptor, and
  // closing it earlier would hang up the terminal the command is to be tested on.
  close(master);
  ExpectFailure(r, 2, "check needs at least one file (\"-\": standard input)");
  // Empty standard input that is no terminal is an empty description.
  const Result empty = Run({"check"});
  // The problem is a finding about the content, so it comes on standard output with status 1,
  // where the terminal case is wrong usage on standard error with status 2.
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out,
            "<stdin>: error: the file is empty: the library loads nothing from it\n"
            "<stdin>: 1 error\n");
}

// ---------------------------------------------------------------------------------------------
// ls and tree.

TEST_F(CncfsToolTest, LsPrintsAnAlignedTable) {
  const Result r = Run({"ls", Write("d.xml", kListing)});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = Lines(r.out);
  // The default level is user, so cfg does not appear, and "-" stands for each empty text. The row
  // of log shows level 7 as a number, because it has no word among those that --level takes.
  const std::vector<std::vector<std::string>> expected = {
      {"KIND", "LEVEL", "DEVICE", "ID", "NAME", "PATH", "TEXT-ID", "LOGICAL-PATH"},
      {"dir", "user", "NCK", "{parts}", "_N_MPF_DIR", "/nckfs/_N_MPF_DIR", "TXT_PARTS",
       "/TXT_PARTS"},
      {"dir", "user", "USB", "{usb}", "-", "/card/sda1/", "TXT_USB", "/TXT_USB"},
      {"file", "7", "RS232", "{log}", "log.txt", "/tmp/hmi/rs232/log.txt", "-", "/"},
  };
  // Everything below indexes lines and expected with the same row number, so a different number of
  // lines ends the test.
  ASSERT_EQ(lines.size(), expected.size()) << r.out;
  // Each column starts where its heading starts, two blanks at least after the widest cell before.
  std::vector<std::size_t> starts;
  // Taking the first place a heading occurs works because ID comes before TEXT-ID and PATH before
  // LOGICAL-PATH; a new column whose heading contains a later one would upset this.
  for (const std::string& heading : expected[0]) starts.push_back(lines[0].find(heading));
  for (std::size_t row = 0; row < lines.size(); ++row) {
    SCOPED_TRACE(lines[row]);
    for (std::size_t c = 0; c < starts.size(); ++c) {
      const std::size_t end = c + 1 < starts.size() ? starts[c + 1] : lines[row].size();
      // A line shorter than the start of its next column would make the substring below fail, so a
      // misaligned table stops here with the line in the trace.
      ASSERT_LE(end, lines[row].size());
      std::string cell = lines[row].substr(starts[c], end - starts[c]);
      const std::size_t last = cell.find_last_not_of(' ');
      // Counts the blanks after the last other character of the cell. Every column but the last
      // must leave at least two, so that a value with a single blank in it could still be told
      // from two columns.
      EXPECT_GE(cell.size() - last - 1, c + 1 < starts.size() ? 2u : 0u);
      // The padding is cut off before the comparison, so the expected cells do not depend on how
      // wide a column happens to be.
      cell.erase(last + 1);
      EXPECT_EQ(cell, expected[row][c]);
    }
  }
}

TEST_F(CncfsToolTest, LsJsonHasTheRecordsOfTheLibrary) {
  const std::string description = Write("d.xml", kListing);
  // The records come in the order of the document. cfg is left out, because its level 0 is below
  // the default level 3.
  EXPECT_EQ(List({description}), (std::vector<Record>{kParts, kUsb, kLog}));
  // An id with or without its braces.
  EXPECT_EQ(List({description, "parts"}), std::vector<Record>{kP1});
  EXPECT_EQ(List({description, "{parts}"}), std::vector<Record>{kP1});
  // An empty listing is still one document.
  const Result empty = Run({"ls", "--json", description, "usb"});
  EXPECT_EQ(empty.status, 0);
  // Scripts can parse the output even when nothing is listed: an empty array and not an empty
  // text. The warning that goes with it is checked in LsSaysWhyAListingIsEmpty.
  EXPECT_EQ(empty.out, "[]\n");
  ExpectFailure(Run({"ls", description, "nope"}), 1, "no element has the id '{nope}'");
}

TEST_F(CncfsToolTest, LevelChangesWhatIsListed) {
  const std::string description = Write("d.xml", kListing);
  const struct Case {
    // Numbers and words are both used: system is 0, oem_high 1, oem_low 2 and user 3. An element
    // is listed when its own level is at least this one; at 2, for example, parts shows p1 with
    // level 3 and sub with level 2, and at 3 only p1.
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
    // An empty id would be an operand of its own, so at the top level the argument is left out.
    if (*c.parent != '\0') args.push_back(c.parent);
    EXPECT_EQ(Ids(List(args)), c.ids);
  }
  const std::vector<Record> all = List({description, "--level=0"});
  // Needed before the access to all[2] below, which would otherwise go past the end of a shorter
  // listing.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[2], kCfg);
}

TEST_F(CncfsToolTest, JsonEscapesTextsAndPassesHighBytes) {
  // Element texts of the binary form may hold any byte but NUL.
  const std::string special = "q\"b\\s/t\tn\nr\r\x01\x1F\x7F \xC3\xA9";
  // The tree keeps a current node, and AddChild adds below it. The calls below therefore build
  // KvXmlDocument with the children root and VirtualNames, step down to root to give it the file,
  // and step across to VirtualNames to give it the entry.
  XmlTree tree;
  const XmlNode top = Node("KvXmlDocument", {});
  const XmlNode root = Node("root", {});
  const XmlNode file = Node("file", {{"uuid", "e\"1"}, {"type", "CF"}, {"path", "/x/" + special}});
  const XmlNode names = Node("VirtualNames", {});
  // The entry is joined to the file by its name, which equals the file's uuid. That name holds a
  // quote, so the id shows how a quote is escaped as well.
  const XmlNode name = Node("e\"1", {{"textid", special}});
  EXPECT_EQ(tree.AddSibling(&top), kTreeOk);
  EXPECT_EQ(tree.AddChild(&root), kTreeOk);
  EXPECT_EQ(tree.AddChild(&names), kTreeOk);
  EXPECT_EQ(tree.GoFirstChild(), kTreeOk);
  EXPECT_EQ(tree.AddChild(&file), kTreeOk);
  // Moves from root to the last node beside it, which is VirtualNames; without this step the entry
  // would become a second child of root.
  EXPECT_EQ(tree.GoLastSibling(), kTreeOk);
  EXPECT_EQ(tree.AddChild(&name), kTreeOk);
  const std::string description = WriteBinary("escape.kvx", tree);

  const Result r = Run({"ls", "--json", description});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* escaped : {R"(q\"b\\s/t\tn\nr\r\u0001\u001f)", "\x7F \xC3\xA9", R"("{e\"1}")"}) {
    EXPECT_NE(r.out.find(escaped), std::string::npos) << escaped << " in " << r.out;
  }
  // Reading the output back closes the circle: the decoded texts must equal the bytes planted, so
  // the escapes are right in meaning and not only in looks.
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
  // The heading and one record: the newline and the carriage return in the text must not split the
  // row.
  EXPECT_EQ(Lines(table.out).size(), 2u) << table.out;
  // The table has rules of its own: 0x7F is shown as \x7f, which the JSON leaves alone, and a
  // quote or a backslash is not escaped, as nothing has to parse the table.
  EXPECT_NE(table.out.find(R"(q"b\s/t\tn\nr\r\x01\x1f\x7f)"), std::string::npos) << table.out;
}

// The elements are chosen so that tree has to use each of its labels: a, a1 and x take a name from
// their paths, a2 has only a text id, and b has neither. The paths begin with a slash and name no
// drive.
constexpr const char kNested[] = R"(<root>
  <dir uuid="a" type="VIRT" path="/a">
    <dir uuid="a1" type="VIRT" path="/a/a1">
      <file uuid="x" type="VIRT" path="/a/a1/x"/>
    </dir>
    <file uuid="a2" type="VIRT"/>
  </dir>
  <container uuid="b" type="VIRT"/>
</root>
<VirtualNames><a2 textid="T_A2"/></VirtualNames>
)";

// A damaged binary description, which the library loads as whatever its bytes say (often an
// empty listing), is refused by ls and tree and reported by check with the byte where the damage
// begins.
TEST_F(CncfsToolTest, DamagedBinaryDescriptionsAreRefused) {
  const std::string intact = dir_.File("intact.kvx");
  ASSERT_EQ(Run({"compile", Write("d.xml", kListing), intact}).status, 0);
  const std::string bytes = ReadFile(intact);
  // The cases below change and cut the file at fixed places, so it must be long enough for them to
  // lie well inside.
  ASSERT_GT(bytes.size(), 300u);
  std::string payload = bytes;
  // Flips one bit in the middle of the file. The finding names byte 95, the start of the frame in
  // which byte 100 lies: four bytes of checksum from 95 to 98, then the length itself, so the
  // changed byte is the second of the length.
  payload[100] = static_cast<char>(payload[100] ^ 0x20);
  std::string checksum = bytes;
  // The file begins with the checksum of the node count, so this damages the checksum while the
  // count behind it stays right; the mismatch must be found either way.
  checksum[0] = static_cast<char>(checksum[0] ^ 1);
  const struct Case {
    const char* name;
    std::string content;
    // The start of the unit that fails its check, not the changed byte itself. The values 95 and
    // "half the size less 3" follow from the bytes of kListing in binary form, so a change to that
    // description moves them.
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
    // ls and tree refuse the file before they print anything; ExpectFailure also checks that
    // standard output stays empty.
    for (const char* command : {"ls", "tree"}) {
      const Result r = Run({command, path});
      ExpectFailure(r, 1, "is not an intact binary description: at " + at + ", " + c.fragment);
    }
    const Result check = Run({"check", path});
    EXPECT_EQ(check.status, 1);
    // check puts the place in front, as "PATH:byte N: error:", in the same position in which it
    // gives a line and column for text.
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
  // The undamaged file must still be accepted, so the checks above cannot pass by refusing
  // everything.
  EXPECT_EQ(Run({"ls", intact}).status, 0);
  EXPECT_EQ(Run({"check", intact}).out, intact + ": no problems found\n");
}

// ls ID says what an empty or partial listing would not: that the id is a file's, that the
// element itself is hidden at the level, or that none of its children is visible there.
TEST_F(CncfsToolTest, LsSaysWhyAListingIsEmpty) {
  const std::string description = Write("d.xml", kListing);
  const struct Case {
    const char* id;
    const char* level;
    int status;
    std::vector<std::string> ids;  // listed, when the status is 0
    // Whole lines of standard error. A warning accompanies status 0 and a listing, possibly empty;
    // an error gives status 1 and no listing at all. The case of sub at level 3 expects two
    // warnings, one about the element itself and one about its children.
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
    // JSON output lets the cases with an empty listing be parsed like the others, so the ids can
    // be compared in every successful case.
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
  // f lies below the second d, while a search for the id d stops at the first. The element is
  // therefore there without being reachable by listing one directory after the other, and asking
  // for it by its id must still succeed.
  const Result inner = Run({"ls", "--json", repeated, "f"});
  EXPECT_EQ(inner.status, 0) << inner.err;
  EXPECT_EQ(inner.out, "[]\n");
}

// A level that sees nothing at the top gets an empty listing, as a host does, and a warning that
// says whether the description has elements the level does not see.
TEST_F(CncfsToolTest, ListingsSayWhenTheLevelSeesNothing) {
  // The two elements have the levels 0 and 1. At user and at oem_low both are hidden, whereas at
  // level 1 the second one shows, which is the case without a warning.
  const std::string hidden = Write("hidden.xml", R"(<root>
  <dir uuid="a" type="CF" attr="system"/><file uuid="b" type="CF" attr="oem_high"/>
</root>)");
  // A description with a single hidden element has a wording of its own, so the singular is
  // covered too.
  const std::string one =
      Write("one.xml", R"(<root><dir uuid="a" type="CF" attr="oem_low"/></root>)");
  const std::string none = Write("none.xml", "<root></root>");
  const struct Case {
    std::string file;
    const char* level;
    // Without the prefix and the newline, which are added in the loop. An empty text means that
    // standard error must be empty, not that it is left unchecked.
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
    // Seeing nothing is no failure: the status stays 0 and only the warning tells the reader about
    // it.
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
  // Without --level the level is user, at which both elements are hidden; the table then consists
  // of its line of headings.
  EXPECT_EQ(Lines(Run({"ls", hidden}).out).size(), 1u) << "the header alone";
}

// The library chooses a description's form by its name and reads the bytes as that form: a
// description of the other form, or text behind a byte-order mark, is named as such, with what
// to do, where the library would fail or load nonsense.
TEST_F(CncfsToolTest, DescriptionsOfAnotherFormThanTheirNameGiveAreNamed) {
  const std::string text = Write("d.xml", kListing);
  const std::string binary = dir_.File("d.kvx");
  ASSERT_EQ(Run({"compile", text, binary}).status, 0);
  const struct Case {
    std::string file;
    // The part of the message after the quoted name. The same words are expected from ls, tree,
    // diff and check, each time in the frame that the command gives its messages.
    std::string mismatch;
  } kCases[] = {
      {Write("binary.xml", ReadFile(binary)), "looks like a binary description: name it .kvx"},
      {Write("text.kvx", kListing), "looks like XML text: name it .xml"},
      {Write("bom.xml", "\xEF\xBB\xBF" + std::string(kListing)),
       "begins with a UTF-8 byte-order mark, which the library does not skip: remove the "
       "byte-order mark"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string message = "cncfs: '" + c.file + "' " + c.mismatch + "\n";
    for (const char* command : {"ls", "tree"}) {
      const Result r = Run({command, c.file});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, message);
    }
    const Result diff = Run({"diff", text, c.file});
    // diff answers with status 2 when an input cannot be used, where ls and tree give 1.
    EXPECT_EQ(diff.status, 2);
    EXPECT_EQ(diff.err, message);
    const Result check = Run({"check", c.file});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out,
              c.file + ": error: the file " + c.mismatch + "\n" + c.file + ": 1 error\n");
  }
  // Standard input takes either form, but not a byte-order mark.
  const Result piped = RunWithInput({"ls", "-"}, kCases[2].file);
  EXPECT_EQ(piped.err, "cncfs: '<stdin>' " + kCases[2].mismatch + "\n");
  EXPECT_EQ(RunWithInput({"check"}, kCases[2].file).out,
            "<stdin>: error: the file " + kCases[2].mismatch + "\n<stdin>: 1 error\n");
}

// Texts that are not UTF-8 (a character cut short, bytes of another encoding) keep the JSON
// valid: each byte run that begins no character becomes one U+FFFD, and the rest stays.
TEST_F(CncfsToolTest, JsonIsValidUtf8WhateverTheTexts) {
  // The three bytes of U+FFFD in UTF-8, which stand for whatever cannot be read as a character.
  const std::string kReplacement = "\xEF\xBF\xBD";
  const struct Case {
    // A sequence that begins properly and is cut short counts as one run, so \xE2\x82 at the end
    // gives one replacement. Where the second byte cannot follow the first, each byte is replaced
    // alone: \xE0\x80\x80 gives three and \xF4\x90\x80\x80 gives four. Valid characters of two,
    // three and four bytes stay as they are.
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
  // The nodes are all made before any is added, in two lists, because the files go below root and
  // the entries below VirtualNames. Their addresses are taken only in the loops further down, when
  // the lists no longer grow.
  std::vector<XmlNode> files;
  std::vector<XmlNode> entries;
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    // The uuid is also the name of the entry that carries the text, "u0" for the first case, so
    // the record i has the text of case i.
    const std::string uuid = "u" + std::to_string(i);
    files.push_back(Node("file", {{"uuid", uuid}, {"type", "CF"}}));
    entries.push_back(Node(uuid.c_str(), {{"textid", kCases[i].text}}));
  }
  for (const XmlNode& file : files) EXPECT_EQ(tree.AddChild(&file), kTreeOk);
  // Only after the last file is in place does the current node move on from root to VirtualNames;
  // the order of the two loops depends on this.
  EXPECT_EQ(tree.GoLastSibling(), kTreeOk);
  for (const XmlNode& entry : entries) EXPECT_EQ(tree.AddChild(&entry), kTreeOk);
  const std::string description = WriteBinary("texts.kvx", tree);

  const Result r = Run({"ls", "--json", description});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Record> records = ListedRecords(r.out);  // fails on invalid UTF-8
  // The loop compares record i with case i, so a record too few must stop the test before the
  // access.
  ASSERT_EQ(records.size(), std::size(kCases));
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    EXPECT_EQ(records[i].textId, kCases[i].shown) << i;
  }
}

TEST_F(CncfsToolTest, TreeDrawsTheNestingWithNamesAndPaths) {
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
    // The locale given here replaces the default settings of Run, so the command no longer sees
    // UTF-8 and must not print characters the terminal could not show.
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
  // sub is hidden at the default level, and p2 goes with it although it is never looked at by
  // itself: what lies below a hidden directory is not reached.
  EXPECT_EQ(Outline(Run({"tree", "--json", levels}).out),
            (std::vector<std::string>{"{parts}", "  {p1}", "{usb}", "{log}"}));
  EXPECT_EQ(
      Outline(Run({"tree", "--json", levels, "--level", "2"}).out),
      (std::vector<std::string>{"{parts}", "  {p1}", "  {sub}", "    {p2}", "{usb}", "{log}"}));
}

TEST_F(CncfsToolTest, TreeShowsTheChildrenOfARepeatedIdOnce) {
  // The library finds an id as its first element, so "r" inside "r" would list "r" without end.
  const std::string description = Write("loop.xml", R"(<root>
  <dir uuid="r" type="VIRT"><dir uuid="r" type="VIRT"/><file uuid="f" type="VIRT"/></dir>
  <dir uuid="s" type="VIRT"><dir uuid="r" type="VIRT"/></dir>
</root>)");
  const Result r = Run({"tree", "--json", description});
  ASSERT_EQ(r.status, 0);
  // The first r is shown with its children, and each later one gets the mark and nothing below it.
  // The element s is no repetition itself, only its child is.
  EXPECT_EQ(Outline(r.out), (std::vector<std::string>{"{r}", "  {r} (repeated)", "  {f}", "{s}",
                                                      "  {r} (repeated)"}));
  // One warning for the id, although it is met again in two places.
  EXPECT_EQ(Lines(r.err).size(), 1u);
  EXPECT_NE(r.err.find("warning: more than one directory has the id '{r}'"), std::string::npos);
}

TEST_F(CncfsToolTest, TreeAndCheckWalkDeepTextDescriptions) {
  // Deep enough that the logical paths outgrow their field many times over, in a description
  // written as text. The binary form has a far deeper test of its own,
  // CheckWalksDeepBinaryDescriptions.
  constexpr int kDepth = 1500;
  std::string text = "<root>";
  for (int i = 0; i < kDepth; ++i) text += "<dir uuid=\"d" + std::to_string(i) + "\" type=\"NCK\">";
  for (int i = 0; i < kDepth; ++i) text += "</dir>";
  text += "</root>";
  const std::string description = Write("deep.xml", text);
  const Result tree = Run({"tree", "--json", description});
  ASSERT_EQ(tree.status, 0) << tree.err;
  std::size_t entries = 0;
  // Each entry has exactly one "children" array, so counting the arrays counts the entries; 1500
  // nested directories must give 1500.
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
  // The directory d0 has the logical path "/", and each level adds one slash, so d259 is the first
  // whose path has 260 bytes, one more than the 259 that the field passes on.
  const std::string dir259 = "<dir uuid=\"d259\"";
  // A single warning for the whole chain: the 1240 directories below d259 have longer paths still,
  // and the message covers them in its last words instead of repeating itself for each.
  EXPECT_EQ(Lines(ReplaceAll(check.out, description, "F")),
            (std::vector<std::string>{
                "F:1:" + std::to_string(text.find(dir259) + 1) +
                    ": warning: the record's logicalPath is 260 bytes, more than its field holds: "
                    "hosts get it cut to 259 bytes, and so do the elements it holds",
                "F: 1 warning"}));
}

TEST_F(CncfsToolTest, LoadFailureIsStatusOne) {
  // The value of uuid has no quotes, which is a syntax error. An empty file with the ending .xml
  // fails in the same way, so neither may end as an empty listing with status 0.
  ExpectFailure(Run({"ls", Write("bad.xml", "<root><dir uuid=x/></root>")}), 1, "did not load");
  ExpectFailure(Run({"tree", Write("empty.xml", "")}), 1, "did not load");
}

// ---------------------------------------------------------------------------------------------
// check.

TEST_F(CncfsToolTest, CheckReportsEachKindOfProblem) {
  const struct Case {
    const char* what;
    // A std::string and not a pointer, because one case has a NUL byte in the middle. Its literal
    // carries the suffix s, which keeps the bytes after the NUL; that byte follows a comment of
    // ten characters and is reported at column 11.
    std::string text;
    // Places are given as LINE:COLUMN, both counted from 1. In "  <dir uuid=abc" the bad value
    // starts after twelve characters, which gives 2:13. The list is complete, summary line
    // included, so an additional finding fails the case.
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
    SCOPED_TRACE(c.what);
    const std::string path = Write("d.xml", c.text);
    const Result r = Run({"check", path});
    EXPECT_EQ(r.status, 1) << r.err;
    // The path of the temporary directory differs from run to run, so it is replaced by "F" before
    // the lines are compared.
    EXPECT_EQ(Lines(ReplaceAll(r.out, path, "F")), c.expected);
    // Findings are the result of check and belong on standard output; standard error is left for
    // files that cannot be read at all.
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CncfsToolTest, CheckPassesWhatTheLibraryReadsWhole) {
  // A path without a drive would earn a warning, so the paths of kNested are put on the drive b:
  // for this test: "/a" becomes "B:/a". The text must outlive kClean, which keeps only a pointer
  // to its characters.
  const std::string nested = ReplaceAll(kNested, "path=\"/", "path=\"B:/");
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
    // Status 0 is given only without any finding; a single warning is enough for 1, as other tests
    // here show.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, path + ": no problems found\n");
  }
}

// The elements check names as not built are exactly those the library leaves out.
TEST_F(CncfsToolTest, CheckAgreesWithWhatTheLibraryLists) {
  // The file "bad" is built, but its token ends the building of this root section. What follows it
  // is lost on each level: a1y2 beside it, then a1z, a2 and b further up. The second root section
  // starts afresh, so c and c1 are built.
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
  // Filled from the notes alone, because the error names the element that causes the trouble and
  // not those that are left out.
  std::set<std::string> notBuilt;
  for (const std::string& line : Lines(check.out)) {
    if (line.find(": note: ") == std::string::npos) continue;
    // The first braces on a note's line hold the id of the element concerned, so "file {a1y2} is
    // not built" gives "{a1y2}".
    const std::size_t open = line.find('{');
    notBuilt.insert(line.substr(open, line.find('}') - open + 1));
  }
  EXPECT_EQ(notBuilt, (std::set<std::string>{"{a1y2}", "{a1z}", "{a2}", "{b}"}));

  std::vector<std::string> listed;
  // Level 0 shows every element the library built, so none is missing from this list for its
  // access level. Cutting at the brace removes the indent, since only the ids and their order
  // matter here.
  for (std::string line : Outline(Run({"tree", "--json", "--level", "0", description}).out)) {
    listed.push_back(line.substr(line.find('{')));
  }
  // Together with the set above this accounts for the elements of the description, apart from b1,
  // which the note on b covers with "all it holds".
  EXPECT_EQ(listed,
            (std::vector<std::string>{"{a}", "{a1}", "{a1x}", "{a1y}", "{bad}", "{c}", "{c1}"}));
}

TEST_F(CncfsToolTest, CheckOfTheBinaryFormNamesNodePaths) {
  const std::string text = Write("in.xml", R"(<root>
  <dir uuid="d" type="VIRT"><file uuid="f" type="VIRT"/><Dir uuid="e" type="VIRT"/></dir>
  <file uuid="g" type="VIRT"/>
</root>
<VirtualNames><d/></VirtualNames><VirtualNames><d/></VirtualNames>)");
  const std::string binary = dir_.File("in.kvx");
  // The description has errors on purpose, and compile refuses those without --force.
  ASSERT_EQ(Run({"compile", "--force", text, binary}).status, 0);
  const Result r = Run({"check", binary});
  EXPECT_EQ(r.status, 1);
  // The binary form has no lines or columns, so a place is the way down from the top, each step
  // with a number counted from 1 among the siblings of the same name. The file g is the second
  // child of root but the first called file, and so it is /root[1]/file[1].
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
TEST_F(CncfsToolTest, CheckFindsEachMistakePlantedInTheExample) {
  // The findings below hold lines and columns of this file of the repository. Adding or removing a
  // line in it moves the expected places of everything after it.
  const std::string example = ReadFile(std::string(CNCFS_EXAMPLES_DIR) + "/controller.xml");
  // The common start of four uuids; the cases add the last digit to choose one of them.
  const std::string kUuid = "1A2B0001-0000-4000-8000-00000000000";  // + 1..4: lines 7 to 12
  const struct Case {
    const char* what;
    // It may reach across a line break where a short text would occur more than once. The loop
    // checks that there is exactly one place to change.
    std::string from;  // the text changed, which the example holds once
    std::string to;
    // The lengths planted are the shortest that overflow. An id of 254 letters has 256 bytes with
    // its braces, against 255 that fit. A text id of 241 letters below "/TXT_PART_PROGRAMS" gives
    // 18 + 1 + 241 = 260 bytes of logical path, against 259. A finding that ends in a newline must
    // be the whole line; the others may go on.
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
    const std::size_t at = example.find(c.from);
    ASSERT_NE(at, std::string::npos);
    // A second occurrence would leave it open which one was changed, and the expected place might
    // belong to the other.
    ASSERT_EQ(example.find(c.from, at + 1), std::string::npos);
    std::string planted = example;
    planted.replace(at, c.from.size(), c.to);
    const std::string path = Write("planted.xml", planted);
    const Result r = Run({"check", path});
    // The status is 1 for the cases that plant a mere warning as well, so a script notices those
    // too.
    EXPECT_EQ(r.status, 1);
    // The newline put in front lets the first line of the output match like the others, and it
    // makes the finding start at the beginning of a line.
    EXPECT_NE(("\n" + r.out).find("\n" + path + ":" + c.finding), std::string::npos)
        << "wanted " << c.finding << "\n"
        << r.out;
  }
}

// The paths are judged by the drive map the controller has: the example is clean with its own,
// and a map that lacks drives leaves those paths untranslated. A "$ICO" path is judged by the
// map's entry for its uuid, and not at all when the map has none.
TEST_F(CncfsToolTest, CheckJudgesPathsByTheDriveMapGiven) {
  const std::string example = std::string(CNCFS_EXAMPLES_DIR) + "/controller.xml";
  // The drive map of the repository belongs to the example, so the two must be changed together: a
  // path on a drive that the map lacks would end this run with a warning.
  const Result own =
      Run({"check", "--drive-map", std::string(CNCFS_EXAMPLES_DIR) + "/drives.map", example});
  EXPECT_EQ(own.status, 0) << own.out;
  EXPECT_EQ(own.out, example + ": no problems found\n");

  const std::string map = dir_.File("few.map");
  // The map has the drives b: and f: and one entry for a uuid. The example's paths on n: thus stay
  // untranslated, and its "$ICO" path for KvOemStartupBmp leads to a drive q: that is not in the
  // map either.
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
    // With a newline on both sides the whole line must match, including its end, so nothing may be
    // added to the message.
    EXPECT_NE(("\n" + out).find("\n" + std::string(line) + "\n"), std::string::npos) << line << "\n"
                                                                                     << out;
  }
  EXPECT_EQ(out.find("F:28:"), std::string::npos) << out;  // KvOemMachineIcon: not in the map
  // This path is on the drive b:, which the small map does have, so it must bring no warning.
  EXPECT_EQ(out.find("F:41:"), std::string::npos) << out;  // B:\user
}

// Several files in one run, standard input as "-", and one JSON document for editors and CI.
TEST_F(CncfsToolTest, CheckTakesSeveralFilesStandardInputAndJson) {
  const std::string clean = Write("clean.xml", kListing);
  const std::string bad = Write("bad.xml", "<root>\n  <dir uuid=abc type=\"VIRT\"/>\n</root>\n");
  // Starts with the colon, so that putting any name in front of it gives the expected line, be it
  // the path of the file or the name for standard input.
  const std::string syntax =
      ":2:13: error: syntax error at 'abc': the library loads nothing from this description";

  EXPECT_EQ(Run({"check", clean}).status, 0);
  const Result both = Run({"check", clean, bad});
  EXPECT_EQ(both.status, 1);
  // Each file ends with a line of its own, in the order of the arguments, and the one without
  // problems does not hide the status of the other.
  EXPECT_EQ(Lines(both.out), (std::vector<std::string>{clean + ": no problems found", bad + syntax,
                                                       bad + ": 1 error"}));
  // A file that cannot be read is said on standard error; the others are still checked.
  const Result missing = Run({"check", dir_.File("missing.xml"), clean});
  EXPECT_EQ(missing.status, 1);
  // The file that cannot be opened leaves no trace on standard output; the order matters here, as
  // the good file comes after the missing one.
  EXPECT_EQ(missing.out, clean + ": no problems found\n");
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;

  // Goes through a real shell with a redirection, the way a user would type it, rather than
  // through RunWithInput.
  const Result piped =
      test::RunProcess({"/bin/sh", "-c", std::string(CNCFS_TOOL_PATH) + " check - < '" + bad + "'"},
                       dir_.File(".stdout"), dir_.File(".stderr"));
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(Lines(piped.out), (std::vector<std::string>{"<stdin>" + syntax, "<stdin>: 1 error"}));

  const Result json = Run({"check", "--json", clean, bad});
  EXPECT_EQ(json.status, 1);
  const std::optional<Json> document = JsonReader(json.out).Document();
  ASSERT_TRUE(document.has_value()) << json.out;
  // The entries are fetched by position below, so their number must be right first. A file without
  // findings has its entry too, with an empty array.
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
  // The message stands alone in the JSON, because severity, line and column are members of their
  // own; the expected text is therefore the known line without its first part.
  EXPECT_EQ(finding.Member("message")->text, syntax.substr(std::string(":2:13: error: ").size()));
  // A file that cannot be read is an entry of the document too.
  const Result unreadable = Run({"check", "--json", dir_.File("missing.xml")});
  EXPECT_EQ(unreadable.status, 1);
  const std::optional<Json> failed = JsonReader(unreadable.out).Document();
  ASSERT_TRUE(failed.has_value()) << unreadable.out;
  ASSERT_EQ(failed->items.size(), 1u);
  // Only the start is compared, as what follows names the file and the reason.
  EXPECT_EQ(failed->items[0].Member("failure")->text.rfind("cannot open", 0), 0u);
  // It counts as an error, so that a script that adds up the errors fails too.
  EXPECT_EQ(failed->items[0].Member("errors")->number, 1);
  // The failure is also given as a finding, so a reader of the document that looks only at the
  // findings does not take the file for one without problems.
  ASSERT_EQ(failed->items[0].Member("findings")->items.size(), 1u);
  EXPECT_EQ(failed->items[0].Member("findings")->items[0].Member("severity")->text, "error");
}

// A binary description far deeper than any recursion could follow, with an error at the bottom
// that cuts one element short on every level.
TEST_F(CncfsToolTest, CheckWalksDeepBinaryDescriptions) {
  // Such a tree could not be walked by a function that calls itself for every level without the
  // risk of running out of stack, so reaching the end is itself part of the test.
  constexpr int kDepth = 50000;
  XmlTree tree;
  const XmlNode top = Node("KvXmlDocument", {});
  const XmlNode root = Node("root", {});
  EXPECT_EQ(tree.AddSibling(&top), kTreeOk);
  EXPECT_EQ(tree.AddChild(&root), kTreeOk);
  EXPECT_EQ(tree.GoFirstChild(), kTreeOk);
  for (int i = 0; i < kDepth; ++i) {
    const XmlNode dir = Node("dir", {{"uuid", "d" + std::to_string(i)}, {"type", "VIRT"}});
    const XmlNode file = Node("file", {{"uuid", "f" + std::to_string(i)}, {"type", "VIRT"}});
    // The dir is added before the file, so on every level the file comes after all that the dir
    // holds. That is what makes the error at the bottom cut off one file on each level.
    EXPECT_EQ(tree.AddChild(&dir), kTreeOk);
    EXPECT_EQ(tree.AddChild(&file), kTreeOk);
    EXPECT_EQ(tree.GoFirstChild(), kTreeOk);  // onto the dir
  }
  // Placed in the innermost directory, as the only child there. It is no element the library
  // knows, which ends the building of the section at its deepest point.
  const XmlNode bogus = Node("bogus", {{"uuid", "b"}, {"type", "VIRT"}});
  EXPECT_EQ(tree.AddChild(&bogus), kTreeOk);
  const std::string description = WriteBinary("deep.kvx", tree);

  const Result r = Run({"check", description});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = Lines(ReplaceAll(r.out, description, "F"));
  // One error, twenty notes for single elements, one note for the rest, one warning and the
  // summary line: 1 + 20 + 1 + 1 + 1 = 24.
  ASSERT_EQ(lines.size(), 24u);
  // A path of 50000 steps would be unreadable, so only its beginning and its end are shown, with
  // the middle left out.
  EXPECT_EQ(lines[0].rfind("F:/root[1]/dir[1]/dir[1]/dir[1]/...(", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("/dir[1]/bogus[1]: error: unknown element 'bogus'"), std::string::npos);
  // The notes start with the file nearest to the error, f49999, and work upwards from there.
  EXPECT_NE(lines[1].find("/file[1]: note: file {f49999} is not built"), std::string::npos);
  // 50000 files are cut off and twenty of them have been named, which leaves 49980 for this note.
  EXPECT_NE(lines[21].find(": note: 49980 more elements from here on are not built"),
            std::string::npos);
  EXPECT_NE(lines[22].find("/dir[1]: warning: the record's logicalPath is 260 bytes"),
            std::string::npos)
      << lines[22];
  // The note on the remaining elements counts as one, which gives 21 notes for 50000 elements.
  EXPECT_EQ(lines[23], "F: 1 error, 1 warning, 21 notes");
}

// ---------------------------------------------------------------------------------------------
// compile.

TEST_F(CncfsToolTest, CompiledDescriptionListsTheSameRecords) {
  const std::string text = Write("in.xml", kListing);
  const std::string binary = dir_.File("out.kvx");
  const Result compiled = Run({"compile", text, binary});
  ASSERT_EQ(compiled.status, 0) << compiled.err;
  EXPECT_EQ(compiled.out, "");
  EXPECT_EQ(compiled.err, "");
  for (const std::string level : {"0", "3"}) {
    SCOPED_TRACE(level);
    const std::vector<Record> fromText = List({"--level", level, text});
    // The sizes are fixed so that the comparisons after it cannot hold by both listings being
    // empty: at level 0 cfg joins the three others.
    EXPECT_EQ(fromText.size(), level == "0" ? 4u : 3u);
    EXPECT_EQ(List({"--level", level, binary}), fromText);
    EXPECT_EQ(List({"--level", level, binary, "parts"}), List({"--level", level, text, "parts"}));
    const Result textTree = Run({"tree", "--json", "--level", level, text});
    const Result binaryTree = Run({"tree", "--json", "--level", level, binary});
    // The outputs are compared as they are, so the nesting, the order and every member must be
    // alike. The tree starts from an array in JSON, which does not name the file and so does not
    // differ by it.
    EXPECT_EQ(binaryTree.out, textTree.out);
  }
}

// The example of the repository: it checks clean, its binary form lists exactly its records, with
// the built-in drive table and with its own drive map, and its drive map is made from its table.
TEST_F(CncfsToolTest, TheExample) {
  const std::string examples = CNCFS_EXAMPLES_DIR;
  const std::string text = examples + "/controller.xml";
  const std::string drives = examples + "/drives.map";
  const Result checked = Run({"check", text});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;

  const std::string binary = dir_.File("controller.kvx");
  ASSERT_EQ(Run({"compile", text, binary}).status, 0);
  // Includes both ends, 0 and 7, and the levels that have a word, since an access level lost in
  // the binary form would show only in the listing for that level.
  for (const std::string level : {"0", "1", "2", "3", "7"}) {
    for (const bool withMap : {false, true}) {
      SCOPED_TRACE(level + (withMap ? " with the drive map" : ""));
      std::vector<std::string> args{"tree", "--json", "--level", level};
      // The options go in before the file is added, so that the same list serves for the text and
      // for the binary form.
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
  // The number of top-level elements of the example at the level that sees everything; an element
  // added there changes it.
  EXPECT_EQ(List({"--level", "0", text}).size(), 12u);  // the hidden one not

  const std::string made = dir_.File("drives.map");
  ASSERT_EQ(Run({"drive-map", "make", examples + "/drives.txt", made}).status, 0);
  // Byte for byte the map kept in the repository. After a change to drives.txt the map has to be
  // made again, or this fails.
  EXPECT_EQ(ReadFile(made), ReadFile(drives));
}

// A description with errors that check reports would carry them into the binary form unseen:
// refused, unless --force. --force writes what parses: the errors of the builders, which leave
// elements out, and a NUL byte, which ends the text the reader sees.
TEST_F(CncfsToolTest, CompileRefusesWhatCheckFindsErrorsIn) {
  // The word stands for an output from an earlier run. Finding it unchanged shows that a refused
  // compile neither emptied nor replaced the file.
  const std::string binary = Write("out.kvx", "earlier");
  const struct Case {
    std::string text;
    // The beginning of the count in the message. In the case with two bad files it is still one
    // error, because the first ends the building and the second is never judged.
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
    // The fragment ends in a newline, so the suggestion of --force must be the end of the message.
    // These errors can be forced, unlike those of CompileRefusesTextThatDoesNotParse.
    ExpectFailure(Run({"compile", text, binary}), 1,
                  std::string(c.errors) +
                      " that 'cncfs check' reports; nothing written, --force writes it all the "
                      "same)\n");
    EXPECT_EQ(ReadFile(binary), "earlier");
    const Result forced = Run({"compile", "--force", text, "-o", binary});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.err, "");
    // Writing the description does not mend it: the binary form must give check something to
    // report for each of these cases.
    EXPECT_EQ(Run({"check", binary}).status, 1) << "the errors are carried along";
    // The forced run has replaced the content, so the word is put back for the next round's check
    // of the untouched file.
    Write("out.kvx", "earlier");
  }
  // The option belongs to compile; ls must treat it as unknown rather than ignore it.
  ExpectFailure(Run({"ls", "--force", Write("in.xml", kListing)}), 2, "unknown option '--force'");
}

// Text that does not parse gives the library nothing to load and compile nothing to write, with
// --force or without: the message says why, and suggests no --force.
TEST_F(CncfsToolTest, CompileRefusesTextThatDoesNotParse) {
  const std::string binary = Write("out.kvx", "earlier");
  const std::string compiled = dir_.File("compiled.kvx");
  // A binary description, needed further down to be given the name of a text one.
  ASSERT_EQ(Run({"compile", Write("listing.xml", kListing), compiled}).status, 0);
  const struct Case {
    std::string text;
    // Begins with the place when there is one; the empty file has none, and its message starts
    // with the colon alone. In the case with two errors it is the syntax error that is shown,
    // although the element without a type comes earlier in the text.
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
    // The answer must be the same both times: with nothing parsed there is nothing that --force
    // could write.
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
    // The input is the second argument, so replacing it keeps the output and a --force added
    // above.
    args[1] = misnamed;
    EXPECT_EQ(Run(args).err, "cncfs: '" + misnamed +
                                 "' looks like a binary description: name it .kvx; nothing "
                                 "written\n");
  }
  EXPECT_EQ(ReadFile(binary), "earlier");
  // The eight are in.xml, listing.xml, bom.xml, misnamed.xml, out.kvx, compiled.kvx and the two
  // captures. A temporary file left by a refused compile would make nine.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()),
                          std::filesystem::directory_iterator()),
            8)
      << "no file but the inputs, out.kvx, compiled.kvx and the two output captures";
}

// ---------------------------------------------------------------------------------------------
// drive-map.

TEST_F(CncfsToolTest, DriveMapMakeThenShowRoundTrips) {
  // The lines try what a table written by hand may have: comments with and without an indent, an
  // empty line, blanks and tabs around the value, a line ending with a carriage return, and a last
  // line without a newline.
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
  // Key and value are separated by one tab, in the order of the table. Blanks inside a value and
  // its backslashes stay, whereas those around it and the carriage return are gone.
  EXPECT_EQ(shown.out,
            "n:\t/nckfs\n"
            "f:\t/opt/oem dir\\with back\\slashes\n"
            "c:\t./\n"
            "KvOemStartupBmp\tF:\\ico\\start up.bmp\n");
  // What show prints makes the same file again.
  const std::string again = dir_.File("again.map");
  ASSERT_EQ(Run({"drive-map", "make", Write("shown.txt", shown.out), again}).status, 0);
  // The printed form is itself a valid table, so a map can be turned into text, edited and made
  // again without losing anything.
  EXPECT_EQ(ReadFile(again), ReadFile(map));

  // The library translates paths with the map made.
  const std::string description =
      Write("d.xml", R"(<root><file uuid="a" type="CF" path="F:\x\y.txt"/></root>)");
  const std::vector<Record> records = List({description, "--drive-map", map});
  ASSERT_EQ(records.size(), 1u);
  // The value takes the place of "F:", and the backslashes that came from the map are turned into
  // slashes along with those of the path.
  EXPECT_EQ(records[0].path, "/opt/oem dir/with back/slashes/x/y.txt");
}

TEST_F(CncfsToolTest, DriveMapFileHasTheStreamFormOfAMap) {
  const std::string map = dir_.File("one.map");
  ASSERT_EQ(Run({"drive-map", "make", Write("one.txt", "c: ./\n"), map}).status, 0);
  // Room for 16 entries, 1 entry, then "c:" and "./" in strings of capacity 256.
  EXPECT_EQ(ReadFile(map), std::string("\x10\0\0\0\x01\0\0\0"
                                       "\0\x01\0\0\x03\0\0\0c:\0"
                                       "\0\x01\0\0\x03\0\0\0./\0",
                                       30));
  // An existing file is replaced whole.
  ASSERT_EQ(Run({"drive-map", "make", Write("empty.txt", "# nothing\n"), map}).status, 0);
  // After the first number, the room for entries, only the entry count is left, and it is 0.
  // Nothing remains of the 30 bytes that were there before.
  EXPECT_EQ(ReadFile(map).substr(4), std::string(4, '\0'));
  const Result empty = Run({"drive-map", "show", map});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
}

TEST_F(CncfsToolTest, DriveMapErrors) {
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
  // All problems of the table are reported in one run, with the closing line saying that nothing
  // was written. That makes several lines, so ExpectFailure does not fit here.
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
  // Cut by one byte below: the last string then claims more than the file holds.
  const std::string whole = ReadFile(made);
  const struct Case {
    std::string file;
    // The garbage case claims 2147483647 entries in its second number, so the count must be held
    // against the size of the file. The last three end in "the ", which sets them apart from the
    // message for a real table, "it is a drive-map table".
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
    // Each command that takes --drive-map must refuse the same file with the same words, instead
    // of going on with paths it could not translate.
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
  // Compared in full, unlike the cases above. The tables cover a drive with a tab and a carriage
  // return, a comment ahead of the first entry, and a key that is no drive.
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
    // One command that reads a map as its operand and two that take it by option. The report also
    // names an output, which must not come into being.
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
  // The names do not give the content away: two end in .map and one is the description written
  // above. One holds text after a newline and blanks, another the binary form.
  for (const std::string& target :
       {Write("text.map", "\n  <root/>"), Write("binary.map", ReadFile(compiled)), description}) {
    SCOPED_TRACE(target);
    // Kept from before the run, so the comparison afterwards shows that the refused command
    // changed nothing in the file.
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
  // Eight bytes without an entry are accepted, while an empty file is not: a map that translates
  // nothing has to have been made on purpose.
  EXPECT_EQ(Run({"ls", description, "--drive-map", none}).status, 0);
}

}  // namespace
}  // namespace cncfs
