// The cncfs command as a whole, run as its users run it: help and version, the manual page and
// the bash completion against the help, usage errors, missing files, "-" as standard input and
// output, and descriptions of another form than their name gives.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "TempDir.h"
#include "ToolDescriptions.h"
#include "ToolRun.h"

namespace cncfs {
namespace {

using test::kListing;
using test::Lines;
using test::ReadFile;
using test::ReplaceAll;

class CommandLineTest : public test::ToolTest {
 protected:
  // The help of command ("ls", "drive-map make"), as "cncfs help COMMAND" prints it.
  std::string CommandHelp(const std::string& command) {
    std::vector<std::string> words{"help"};
    std::istringstream in(command);
    for (std::string word; in >> word;) words.push_back(word);
    const Result r = Run(words);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
};

// The words that begin text and name a command: "drive-map make" of "drive-map make IN.txt -o
// OUT", "ls" of "ls  FILE [ID]".
std::string CommandName(const std::string& text) {
  std::string name;
  std::istringstream in(text);
  for (std::string word; in >> word && std::regex_match(word, std::regex("[a-z][a-z-]*"));) {
    name += (name.empty() ? "" : " ") + word;
  }
  return name;
}

// The commands the help of them all lists, in its order: "ls", ..., "drive-map make", ...
std::vector<std::string> CommandNames(const std::string& overview) {
  std::vector<std::string> names;
  const std::vector<std::string> lines = Lines(overview);
  auto line = std::find(lines.begin(), lines.end(), "Commands:");
  for (++line; line < lines.end() && !line->empty(); ++line) {
    if (line->size() > 2 && line->compare(0, 2, "  ") == 0 && (*line)[2] != ' ') {
      // The synopsis ends where the summary's column begins.
      names.push_back(CommandName(line->substr(2, line->find("  ", 2) - 2)));
    }
  }
  return names;
}

// An option as a command's help lists it: "  -o, --output FILE   the file to write".
struct HelpOption {
  std::vector<std::string> names;  // "-o", "--output"
  std::string value;               // the placeholder of its value, "FILE"; empty for none
};

// The options of a command's help, in its order.
std::vector<HelpOption> HelpOptions(const std::string& help) {
  std::vector<HelpOption> options;
  const std::vector<std::string> lines = Lines(help);
  auto line = std::find(lines.begin(), lines.end(), "Options:");
  EXPECT_NE(line, lines.end()) << help;
  for (; line < lines.end(); ++line) {
    if (line->compare(0, 3, "  -") != 0) continue;
    HelpOption option;
    std::istringstream in(ReplaceAll(line->substr(2, line->find("  ", 2) - 2), ",", " "));
    for (std::string word; in >> word;) {
      if (word[0] == '-') {
        option.names.push_back(word);
      } else {
        option.value = word;
      }
    }
    options.push_back(option);
  }
  return options;
}

// The text of the manual page's section name, up to the next one.
std::string ManSection(const std::string& page, const std::string& name) {
  const std::size_t begin = page.find(".SH " + name + "\n");
  EXPECT_NE(begin, std::string::npos) << name;
  if (begin == std::string::npos) return "";
  const std::size_t end = page.find("\n.SH ", begin);
  return page.substr(begin, end == std::string::npos ? end : end - begin);
}

// The lines that follow .TP in section, as text: the macro, quotes and font changes left out.
std::vector<std::string> ParagraphHeadings(const std::string& section) {
  std::vector<std::string> headings;
  const std::vector<std::string> lines = Lines(section);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    std::string text = lines[i + 1].substr(lines[i + 1].find(' ') + 1);
    text = ReplaceAll(ReplaceAll(text, "\\-", "-"), "\"", "");
    for (const char* font : {"\\fI", "\\fR", "\\fB"}) text = ReplaceAll(text, font, "");
    headings.push_back(text);
  }
  return headings;
}

TEST_F(CommandLineTest, HelpAndVersion) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"help"}}) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: cncfs COMMAND", 0), 0u) << r.out;
    // One style: the description is an operand, the output follows -o.
    for (const char* word :
         {"ls FILE [ID]", "tree FILE", "check [FILE]...", "compile IN.xml -o OUT.kvx",
          "decompile IN.kvx -o OUT.xml", "report FILE -o OUT.html", "diff OLD NEW",
          "drive-map make IN.txt -o OUT", "drive-map show FILE", "help [COMMAND]",
          "--drive-map FILE", "--level L", "--json", "-V, --version"}) {
      EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(r.out.find("--description"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
  // The help of one command: its usage, and the options it takes.
  const struct Case {
    std::vector<std::string> args;
    const char* usage;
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
    EXPECT_EQ(r.out.find("--level L") != std::string::npos, c.options) << r.out;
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
    SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[1] : args[0]);
    const Result version = Run(args);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("cncfs ") + CNCFS_VERSION + "\n");
    EXPECT_EQ(version.err, "");
  }
}

// The manual page says what the help says, which comes from the command's table: each line of
// its synopsis is the usage line of a command, in the order of the help of them all; its list of
// commands has each command once, in that order; and its list of options has every option that
// some command's help gives, and no other.
TEST_F(CommandLineTest, TheManualPageShowsTheUsageTheHelpShows) {
  const std::string page = ReadFile(std::string(CNCFS_SOURCE_DIR) + "/packaging/cncfs.1");
  const std::string overview = Run({"--help"}).out;
  const std::vector<std::string> commands = CommandNames(overview);
  ASSERT_FALSE(commands.empty()) << overview;
  // The synopsis as text: .B and .I give their words, the alternating macros their words joined.
  std::vector<std::string> synopsis{""};
  for (const std::string& line : Lines(ManSection(page, "SYNOPSIS"))) {
    if (line == ".br") {
      synopsis.emplace_back();
      continue;
    }
    const std::size_t space = line.find(' ');
    if (space == std::string::npos || line[0] != '.') continue;
    const std::string macro = line.substr(0, space);
    std::string words = ReplaceAll(line.substr(space + 1), "\\-", "-");
    if (macro == ".RB" || macro == ".RI" || macro == ".IR" || macro == ".BR") {
      words = ReplaceAll(words, " ", "");
    } else if (macro != ".B" && macro != ".I") {
      continue;
    }
    synopsis.back() += (synopsis.back().empty() ? "" : " ") + words;
  }
  ASSERT_EQ(synopsis.size(), commands.size() + 1);
  EXPECT_EQ(synopsis.back(), "cncfs [-h|--help|-V|--version]");
  synopsis.pop_back();
  std::vector<std::string> synopsisCommands;
  for (const std::string& usage : synopsis) {
    SCOPED_TRACE(usage);
    const std::string name = CommandName(usage.substr(std::string("cncfs ").size()));
    synopsisCommands.push_back(name);
    std::vector<std::string> words{"help"};
    std::istringstream in(name);
    for (std::string word; in >> word;) words.push_back(word);
    const Result help = Run(words);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: " + usage + "\n", 0), 0u) << help.out;
  }
  EXPECT_EQ(synopsisCommands, commands);

  // The entries of the commands, and the options, each named at the start of its .TP paragraph.
  std::vector<std::string> described;
  for (const std::string& heading : ParagraphHeadings(ManSection(page, "COMMANDS"))) {
    described.push_back(CommandName(heading));
  }
  EXPECT_EQ(described, commands);
  std::set<std::string> documented;
  for (const std::string& heading : ParagraphHeadings(ManSection(page, "OPTIONS"))) {
    std::istringstream in(ReplaceAll(heading, ",", " "));
    for (std::string word; in >> word;) {
      if (word[0] == '-') documented.insert(word);
    }
  }
  std::set<std::string> given;
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const std::string help = CommandHelp(command);
    std::set<std::string> listed;
    for (const HelpOption& option : HelpOptions(help)) {
      listed.insert(option.names.begin(), option.names.end());
    }
    // The options of the usage line are among those the help lists.
    std::istringstream usage(help.substr(0, help.find('\n')));
    for (std::string word; usage >> word;) {
      const std::string option = word.substr(word.find_first_not_of('['));
      if (option[0] == '-') {
        EXPECT_EQ(listed.count(option.substr(0, option.find(']'))), 1u) << word;
      }
    }
    given.insert(listed.begin(), listed.end());
  }
  EXPECT_EQ(documented, given);
}

// What a command's help lists is what its command line takes: each option that some command's
// help gives is taken by exactly the commands whose help gives it, and refused as unknown by
// the others.
TEST_F(CommandLineTest, EachCommandTakesTheOptionsItsHelpGivesAndNoOther) {
  const std::vector<std::string> commands = CommandNames(Run({"--help"}).out);
  ASSERT_FALSE(commands.empty());
  std::map<std::string, std::set<std::string>> listed;  // by command
  std::map<std::string, bool> takesValue;               // by option
  for (const std::string& command : commands) {
    for (const HelpOption& option : HelpOptions(CommandHelp(command))) {
      for (const std::string& name : option.names) {
        listed[command].insert(name);
        takesValue[name] = !option.value.empty();
      }
    }
  }
  for (const std::string& command : commands) {
    for (const auto& [option, value] : takesValue) {
      SCOPED_TRACE(command + " " + option);
      std::vector<std::string> args;
      std::istringstream in(command);
      for (std::string word; in >> word;) args.push_back(word);
      args.push_back(option);
      if (value) args.push_back(dir_.File("value"));
      const Result r = Run(args);
      const bool refused = r.err.find("unknown option '" + option + "'") != std::string::npos;
      EXPECT_EQ(refused, listed[command].count(option) == 0) << r.err;
      if (refused) {
        EXPECT_EQ(r.status, 2);
      }
    }
  }
}

// The bash completion, run in bash as Tab runs it, offers what the help gives: the commands'
// names, each command's options and nothing else, the level names and numbers after --level,
// file names after an option that takes a file; and an option with its value does not count as
// an operand.
TEST_F(CommandLineTest, TheCompletionOffersWhatTheHelpShows) {
  const char kHelpers[] = "/usr/share/bash-completion/bash_completion";
  if (access(kHelpers, R_OK) != 0) GTEST_SKIP() << "no " << kHelpers << " (scripts/setup.sh)";
  const std::string overview = Run({"--help"}).out;
  const std::vector<std::string> commands = CommandNames(overview);
  ASSERT_FALSE(commands.empty()) << overview;
  std::set<std::string> firstWords;
  std::set<std::string> driveMapWords;
  for (const std::string& command : commands) {
    const std::size_t space = command.find(' ');
    firstWords.insert(command.substr(0, space));
    if (space != std::string::npos) driveMapWords.insert(command.substr(space + 1));
  }
  // The levels --level takes, as the help names them: "0 (system) to 7, or one of the names
  // system, ..., user".
  std::smatch match;
  const std::string listingHelp = ReplaceAll(CommandHelp("ls"), "\n                      ", " ");
  ASSERT_TRUE(std::regex_search(
      listingHelp, match,
      std::regex(R"((\d) \(system\) to (\d), or one of the names ([a-z_]+(, [a-z_]+)*))")))
      << listingHelp;
  std::set<std::string> levels;
  for (char c = match[1].str()[0]; c <= match[2].str()[0]; ++c) levels.insert(std::string(1, c));
  std::istringstream names(ReplaceAll(match[3].str(), ",", " "));
  for (std::string name; names >> name;) levels.insert(name);

  // What each line completes to, with the words the completion is expected to offer.
  struct Query {
    std::string line;
    std::set<std::string> offered;  // ignored for a line that must complete as another does
    std::string sameAs;             // that other line, or empty
  };
  std::vector<Query> queries;
  const std::set<std::string> fileNames{"d.kvx", "d.xml"};
  std::set<std::string> everyCommands;  // the options every command's help gives
  bool first = true;
  for (const std::string& command : commands) {
    std::set<std::string> options;
    for (const HelpOption& option : HelpOptions(CommandHelp(command))) {
      options.insert(option.names.begin(), option.names.end());
      for (const std::string& name : option.names) {
        if (name == "-h" || name == "--help" || name == "-V" || name == "--version") continue;
        // The option's value: file names, or the levels. And what follows it, or the option
        // without a value, completes as though it were not there.
        if (!option.value.empty()) {
          queries.push_back({"cncfs " + command + " " + name + " ",
                             option.value == "L" ? levels : fileNames, ""});
        }
        queries.push_back({"cncfs " + command + " " + name + (option.value.empty() ? " " : " x "),
                           {},
                           "cncfs " + command + " "});
      }
    }
    queries.push_back({"cncfs " + command + " -", options, ""});
    queries.push_back({"cncfs " + command + " ", {}, "cncfs " + command + " "});
    if (first) everyCommands = options;
    first = false;
    std::set<std::string> common;
    for (const std::string& option : everyCommands) {
      if (options.count(option) != 0) common.insert(option);
    }
    everyCommands = common;
  }
  queries.push_back({"cncfs ", firstWords, ""});
  queries.push_back({"cncfs -", everyCommands, ""});
  queries.push_back({"cncfs drive-map ", driveMapWords, ""});
  queries.push_back({"cncfs help ", firstWords, ""});
  queries.push_back({"cncfs help drive-map ", driveMapWords, ""});
  queries.push_back({"cncfs help ls ", {}, ""});

  // One shell for all the lines, in a directory with one description of each form.
  const std::string files = dir_.File("files");
  std::filesystem::create_directory(files);
  for (const std::string& name : fileNames) Write("files/" + name, "");
  std::string script = std::string("source ") + kHelpers + R"(
source "$1"
cd "$2" || exit 125
complete_line() {
  COMP_LINE=$1 COMP_POINT=${#1}
  read -ra COMP_WORDS <<<"$1"
  [[ $1 == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _cncfs cncfs "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  echo "${COMPREPLY[*]}"
}
)";
  for (const Query& query : queries) script += "complete_line '" + query.line + "'\n";
  const Result r =
      test::RunProcess({"/bin/bash", "-c", script, "bash",
                        std::string(CNCFS_SOURCE_DIR) + "/packaging/cncfs.bash-completion", files},
                       dir_.File(".stdout"), dir_.File(".stderr"), {"LC_ALL=C.UTF-8"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), queries.size()) << r.out;
  std::map<std::string, std::set<std::string>> completed;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    std::istringstream in(lines[i]);
    std::set<std::string> words;
    for (std::string word; in >> word;) words.insert(word);
    completed[queries[i].line] = words;
  }
  for (const Query& query : queries) {
    SCOPED_TRACE(query.line);
    if (query.sameAs.empty()) {
      EXPECT_EQ(completed[query.line], query.offered);
    } else {
      EXPECT_EQ(completed[query.line], completed[query.sameAs]);
    }
  }
}

// A usage error names what is wrong as it was written, what was probably meant, and the help of
// the command it is an error of.
TEST_F(CommandLineTest, UsageErrorsSayWhatWasMeantAndWhereHelpIs) {
  const std::string description = Write("d.xml", kListing);
  const struct Case {
    std::vector<std::string> args;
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
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + "\n");
  }
}

TEST_F(CommandLineTest, BadUsageIsStatusTwoWithOneLine) {
  const std::string description = Write("d.xml", kListing);
  const struct Case {
    std::vector<std::string> args;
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
      {{"lsp", description}, "lsp takes no operands, not 1 operand"},
      {{"lsp", "--level", "3"}, "unknown option '--level'"},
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
  for (const char* name : {"out.xml", "out", "a.kvx", "b.kvx", "out.html", "-"}) {
    EXPECT_FALSE(std::filesystem::exists(dir_.File(name))) << name;
  }
}

TEST_F(CommandLineTest, MissingFilesAreStatusOneWithOneLine) {
  const std::string description = Write("d.xml", kListing);
  const std::string table = Write("t.txt", "c: ./\n");
  const std::string missing = dir_.File("missing");
  const std::string directory = "'" + dir_.Path() + "' is a directory, not a file";
  const std::string noFolder = "the folder '" + dir_.File("no/such") + "' does not exist";
  const struct Case {
    std::vector<std::string> args;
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
    ExpectFailure(Run(c.args), 1, c.fragment);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out.kvx")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out.map")));
}

// "-" is standard input for every file a command reads, in either form of a description, and
// standard output for every file it writes; check with no file is a filter. Standard input is
// read from a temporary copy that is gone afterwards.
TEST_F(CommandLineTest, DashIsStandardInputAndOutput) {
  const std::string text = Write("d.xml", kListing);
  const std::string binary = dir_.File("d.kvx");
  ASSERT_EQ(Run({"compile", text, "-o", binary}).status, 0);
  const std::string map = dir_.File("d.map");
  ASSERT_EQ(Run({"drive-map", "make", Write("t.txt", "f: /oem\n"), map}).status, 0);
  const std::string listing = Run({"ls", "--json", text}).out;
  ASSERT_FALSE(listing.empty());
  // The temporary directory of the runs, empty again after each.
  const std::string temporary = dir_.File("tmp");
  std::filesystem::create_directory(temporary);
  const std::vector<std::string> settings{"LC_ALL=C.UTF-8", "TMPDIR=" + temporary};
  const auto Run = [&](const std::vector<std::string>& args) {
    return ToolTest::Run(args, settings);
  };
  const auto RunWithInput = [&](const std::vector<std::string>& args, const std::string& input) {
    return ToolTest::RunWithInput(args, input, settings);
  };

  // Descriptions from standard input, as text and in the binary form.
  for (const std::string& input : {text, binary}) {
    SCOPED_TRACE(input);
    const Result listed = RunWithInput({"ls", "--json", "-"}, input);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, listing);
    const Result tree = RunWithInput({"tree", "-"}, input);
    EXPECT_EQ(tree.status, 0) << tree.err;
    EXPECT_EQ(tree.out.rfind("<stdin>\n", 0), 0u) << tree.out;
    const Result checked = RunWithInput({"check"}, input);
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out, "<stdin>: no problems found\n");
    EXPECT_EQ(RunWithInput({"check", "-"}, input).out, "<stdin>: no problems found\n");
    EXPECT_EQ(RunWithInput({"diff", input, "-"}, input).status, 0);
    EXPECT_EQ(RunWithInput({"diff", "-", text}, input).status, 0);
  }
  // Outputs to standard output, byte for byte the files.
  const Result compiled = RunWithInput({"compile", "-", "-o", "-"}, text);
  EXPECT_EQ(compiled.status, 0) << compiled.err;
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
  EXPECT_EQ(RunWithInput({"drive-map", "make", "-", "-"}, dir_.File("t.txt")).out, ReadFile(map));
  const Result mapped = RunWithInput({"ls", "--json", text, "--level=0", "--drive-map", "-"}, map);
  EXPECT_EQ(mapped.status, 0) << mapped.err;
  EXPECT_NE(mapped.out.find("/oem/cfg/machine.ini"), std::string::npos) << mapped.out;
  // check reads its descriptions itself, but a drive map on standard input as the others do.
  const Result checkedWithMap = RunWithInput({"check", "--drive-map", "-", text}, map);
  EXPECT_EQ(checkedWithMap.err, "");
  EXPECT_NE(checkedWithMap.out.find("which the drive map does not have"), std::string::npos)
      << checkedWithMap.out;
  // What does not load is named as standard input.
  ExpectFailure(RunWithInput({"ls", "-"}, Write("bad.xml", "<root><dir uuid=x/></root>")), 1,
                "the library did not load the description '<stdin>'");
  ExpectFailure(RunWithInput({"decompile", "-", "-o", dir_.File("out.xml")}, text), 2,
                "standard input holds no binary description");
  // No file called "-" is read or written; ./- names one.
  EXPECT_FALSE(std::filesystem::exists("-"));
  const std::string dash = Write("-", kListing);
  const Result named = test::RunProcess(
      {"/bin/sh", "-c", "cd \"$1\" && \"$2\" ls --json ./-", "sh", dir_.Path(), CNCFS_TOOL_PATH},
      dir_.File(".stdout"), dir_.File(".stderr"));
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, listing);
  EXPECT_EQ(ReadFile(dash), kListing);
  EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "a temporary copy was left behind";
}

// The library chooses a description's form by its name and reads the bytes as that form: a
// description of the other form, or text behind a byte-order mark, is named as such, with what
// to do, where the library would fail or load nonsense.
TEST_F(CommandLineTest, DescriptionsOfAnotherFormThanTheirNameGiveAreNamed) {
  const std::string text = Write("d.xml", kListing);
  const std::string binary = dir_.File("d.kvx");
  ASSERT_EQ(Run({"compile", text, binary}).status, 0);
  const struct Case {
    std::string file;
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

}  // namespace
}  // namespace cncfs
