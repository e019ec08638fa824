// cncfs: what the file system of a CNC controller looks like to a user, from a description file
// and a drive-map file, asked of the cncfs library as an operator program asks it; and the
// checks and conversions that the engineers who write those files need.
#include <algorithm>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "commands/Checker.h"
#include "commands/Compiler.h"
#include "commands/Decompiler.h"
#include "commands/Differ.h"
#include "commands/DriveMapCommands.h"
#include "commands/HtmlReport.h"
#include "commands/Listing.h"
#include "common/CommandLine.h"
#include "common/DriveMapTable.h"
#include "common/EditDistance.h"
#include "common/InputFile.h"
#include "common/StandardStreams.h"
#include "common/TextOutput.h"
#include "lsp/LanguageServer.h"

#ifndef CNCFS_VERSION
#  error "CNCFS_VERSION must name the project version"
#endif

namespace cncfs::tool {

namespace {

// Overview prints this, then one entry for each row of kCommands, then kOverviewEnd, so a new
// command shows up in the general help without a change to either text.
constexpr const char kIntroduction[] =
    R"(Usage: cncfs COMMAND [OPTION]... [OPERAND]...
Shows what the file system of a CNC controller looks like to a user, from a
description file (XML text, or the binary .kvx form) and a drive-map file.

Commands:
)";

constexpr const char kOverviewEnd[] =
    R"(
Options of ls, tree and diff (report takes --drive-map, check --json):
  --drive-map FILE    the drive-map file (default: the library's built-in table)
  --level L           the user's access level: 0 (system) to 7, or one of the
                      names system, oem_high, oem_low, user (default: 3, user)
  --json              print one JSON document instead of text
Every FILE may be "-", standard input, and every output "-", standard output.

  -h, --help          print this help (after a command: its own) and exit
  -V, --version       print the version and exit

Exit status: 0 done; 1 a problem found (a missing file, a syntax error, findings
of check, a failed load); 2 wrong usage. diff: 0 no difference, 1 differences,
2 wrong usage or a description that does not load.
)";

// The lines every command's help ends with.
constexpr const char kHelpEnd[] =
    R"(  -h, --help          print this help and exit
  -V, --version       print the version and exit
)";

// CommandHelp adds this for the commands that take --description. The others that share some of
// these options spell them out in their own help, so a change of wording here has to be made there
// too.
constexpr const char kListingOptions[] =
    R"(  --drive-map FILE    the drive-map file (default: the library's built-in table)
  --level L           the user's access level: 0 (system) to 7, or one of the
                      names system, oem_high, oem_low, user (default: 3, user)
  --json              print one JSON document instead of text
  --description FILE  the description file, given as an option in place of FILE
)";

// Where a command that writes a file takes it.
enum class Output {
  kNone,
  kOptionOrOperand,  // -o OUT, or as the last operand
  kOption,           // -o OUT only
};

// What the files a command reads are, which tells how standard input is read.
enum class Input {
  kDescription,  // copied to a file with the ending of its form, as the library chooses by it
  kFile,         // copied to a file as it is
  kFilter,       // read by the command itself; no file at all is standard input, as for a filter
};

// Every operand names a file to read (check).
constexpr std::size_t kEvery = static_cast<std::size_t>(-1);

// One row holds all that Run and Prepare need to know of a command: how it is found, which options
// and operands it accepts, which of them are files, and what to call. The counts must agree with
// what the run function indexes, as it does not check them again.
struct Command {
  const char* name;      // as it is typed: "ls", "drive-map make"
  const char* synopsis;  // its line in the help of them all
  const char* summary;   // beside it there, one line per line of the help
  const char* help;      // its own help, up to the lines every command's ends with
  OptionSet options;
  // Goes word for word into the messages of Prepare that say what the command needs or takes.
  const char* operandWords;  // its operands, as its usage line gives them
  std::size_t minOperands;   // the operands it takes, its output not counted
  // An output given as the last operand comes on top of this number. With kEvery that sum would
  // wrap round to 0, so kEvery goes only with Output::kNone.
  std::size_t maxOperands;
  // Operands past this number are neither resolved nor counted as readers of standard input; the
  // ID of ls is one, and stays in operands alone.
  std::size_t inputs;  // how many of them, from the first, are files it reads
  Input input;         // what those files are
  Output output;
  const char* outputWord;  // the output's placeholder, for the message that it is missing
  // Called only after Prepare returned kExitOk and neither help nor version was asked for.
  int (*run)(const Arguments&);
};

// The table holds plain function pointers of one signature, so each command gets a small function
// that picks what it needs out of Arguments.
int RunListCommand(const Arguments& arguments) {
  return RunList(arguments);
}
int RunTreeCommand(const Arguments& arguments) {
  return RunTree(arguments);
}
// Hands over the operands as typed, not the resolved files: check is a filter and reads "-"
// itself. A null drive map stands for the built-in table.
int RunCheckCommand(const Arguments& arguments) {
  return RunCheck(arguments.operands, arguments.json,
                  arguments.hasDriveMap ? &arguments.driveMap : nullptr);
}
// files[0] is there because the row asks for at least one operand and names one input; the output
// is there because Prepare turns the call away without it.
int RunCompileCommand(const Arguments& arguments) {
  return RunCompile(arguments.files[0], arguments.output, arguments.force);
}
int RunDecompileCommand(const Arguments& arguments) {
  return RunDecompile(arguments.files[0], arguments.output);
}
int RunReportCommand(const Arguments& arguments) {
  return RunReport(arguments);
}
int RunDiffCommand(const Arguments& arguments) {
  return RunDiff(arguments);
}
// Relies on the row for one input and an output, as compile does. The input is copied with the
// ending .txt when it comes from standard input.
int RunMakeCommand(const Arguments& arguments) {
  return RunDriveMapMake(arguments.files[0], arguments.output);
}
int RunShowCommand(const Arguments& arguments) {
  return RunDriveMapShow(arguments.files[0]);
}
// Its row allows no operands and no options of its own, so there is nothing to pass on.
int RunLspCommand(const Arguments&) {
  return lsp::RunLanguageServerCommand();
}
// Declared ahead because the table points to it, while its body searches the table.
int RunHelpCommand(const Arguments& arguments);

// The options of each command, in the order of OptionSet: --description, --drive-map, --level,
// --json, --force, --output.
constexpr OptionSet kListingSet{true, true, true, true, false, false};

// The order of the rows is the order of the general help. Rows that share a first word must stand
// together, since CommandWords drops a repeated word only when it follows itself. Each name must
// be unique, as FindCommand stops at the first match.
const Command kCommands[] = {
    {"ls", "ls FILE [ID]",
     "list the visible children of ROOT, or of the\n"
     "element with the id ID (\"{uuid}\"; the braces\n"
     "may be left out)",
     R"(Usage: cncfs ls FILE [ID] [--drive-map FILE] [--level L] [--json]
Lists the elements the access level can see in the description FILE (XML text or
the binary .kvx form; "-": standard input): the children of ROOT, or those of
the element with the id ID ("{uuid}"; the braces may be left out).

Options:
)",
     kListingSet, "FILE [ID]", 1, 2, 1, Input::kDescription, Output::kNone, "", RunListCommand},
    {"tree", "tree FILE", "draw the whole tree the access level can see",
     R"(Usage: cncfs tree FILE [--drive-map FILE] [--level L] [--json]
Draws the whole tree of elements the access level can see in the description
FILE (XML text or the binary .kvx form; "-": standard input), from ROOT down.

Options:
)",
     kListingSet, "FILE", 1, 1, 1, Input::kDescription, Output::kNone, "", RunTreeCommand},
    {"check",
     "check [FILE]...",
     "report what makes the library stop reading each\n"
     "description or leave things out, and what it\n"
     "takes but is almost surely wrong",
     R"(Usage: cncfs check [--json] [--drive-map FILE] [FILE]...
Reads each description FILE (XML text or the binary .kvx form; "-", or no FILE
when standard input is no terminal: standard input, in either form) with the
library's own reader and builders, and reports as FILE:LINE:COLUMN lines
(FILE:PATH or FILE:byte N for .kvx):
  errors    what makes the library stop reading or leave something out
  warnings  what it takes but is almost surely not what was meant
  notes     the elements an error keeps from being built
Exit status 0 when it finds nothing, 1 when it reports something.

Options:
  --json              print one JSON document for all the files
  --drive-map FILE    judge the paths by this drive-map file (default: the
                      library's built-in table)
)",
     {false, true, false, true, false, false},
     "[FILE]...",
     1,
     kEvery,
     kEvery,
     Input::kFilter,
     Output::kNone,
     "",
     RunCheckCommand},
    {"compile",
     "compile IN.xml -o OUT.kvx",
     "write the binary form of a text description in\n"
     "which check finds no error (--force: whatever\n"
     "it finds)",
     R"(Usage: cncfs compile [--force] IN.xml -o OUT.kvx
Writes the binary form of the text description IN.xml to OUT.kvx, which the
library reads as it reads the text. A description in which 'cncfs check' finds
errors is refused, since nobody would see them in the binary form.

Options:
  --force             write it all the same
  -o, --output FILE   the file to write ("-": standard output); it may also be
                      given as the last operand
)",
     {false, false, false, false, true, true},
     "IN.xml",
     1,
     1,
     1,
     Input::kDescription,
     Output::kOptionOrOperand,
     "OUT.kvx",
     RunCompileCommand},
    {"decompile",
     "decompile IN.kvx -o OUT.xml",
     "write the text form of a binary description",
     R"(Usage: cncfs decompile IN.kvx -o OUT.xml
Writes the text form of the binary description IN.kvx to OUT.xml: one element
per line, indented, every attribute in its order. Compiling it gives the same
listing at every level, and the same bytes when IN.kvx was written by compile.
What the text form cannot hold (a quote character in a value, a name the text
reader does not take, text beside child elements, nesting deeper than it reads)
is reported with its node path, as in /root[1]/dir[2], and nothing is written;
so is a damaged file (a NUL byte inside a value is damage).

Options:
  -o, --output FILE   the file to write ("-": standard output); it may also be
                      given as the last operand
)",
     {false, false, false, false, false, true},
     "IN.kvx",
     1,
     1,
     1,
     Input::kDescription,
     Output::kOptionOrOperand,
     "OUT.xml",
     RunDecompileCommand},
    {"report",
     "report FILE -o OUT.html",
     "write one HTML page that shows the whole tree of\n"
     "a description, which access level sees each\n"
     "element, and what check finds in it",
     R"(Usage: cncfs report FILE [--drive-map FILE] -o OUT.html
Writes one self-contained HTML page about the description FILE (XML text or the
binary .kvx form): its whole tree, with a column for each access level from
system to user that marks where each element is visible, what the library makes
of each element (its level, kind, device type, path, text id and logical path),
the elements it does not build and why, and what 'cncfs check' finds, inline
and as a list. The page filters by id, name or path, and shows the tree as the
user of one level sees it. It needs no network and no other file. A description
the library does not load gets its page too, with the errors that say why, and
the exit status 1.

Options:
  --drive-map FILE    the drive-map file (default: the library's built-in table)
  -o, --output FILE   the page to write ("-": standard output; required)
)",
     {false, true, false, false, false, true},
     "FILE",
     1,
     1,
     1,
     Input::kDescription,
     Output::kOption,
     "OUT.html",
     RunReportCommand},
    {"diff",
     "diff OLD NEW",
     "show what changes between two descriptions for\n"
     "the users of each access level",
     R"(Usage: cncfs diff OLD NEW [--drive-map FILE] [--level L] [--json]
Shows, for each access level from system to user, the elements that appear,
disappear, move (the same id under another parent) or change (name, path, text
id, logical path, level, kind or device type) between the descriptions OLD and
NEW, keyed by id. Either may be XML text or the binary .kvx form.
Exit status 0 when nothing differs, 1 when something does, 2 on wrong usage or
a description that does not load.

Options:
  --drive-map FILE    the drive-map file for both (default: the built-in table)
  --level L           only this access level (0 to 7, or system, oem_high,
                      oem_low, user)
  --json              print one JSON document instead of text
)",
     {false, true, true, true, false, false},
     "OLD NEW",
     2,
     2,
     2,
     Input::kDescription,
     Output::kNone,
     "",
     RunDiffCommand},
    {"drive-map make",
     "drive-map make IN.txt -o OUT",
     "write a drive-map file from a text table of\n"
     "\"key value\" lines (\"#\" begins a comment line)",
     R"(Usage: cncfs drive-map make IN.txt -o OUT
Writes a drive-map file from the text table IN.txt: one "key value" pair per
line, the key the line's first word, the value the rest of the line; "#" begins
a comment line. A file at OUT that holds a description is not overwritten.

Options:
  -o, --output FILE   the file to write ("-": standard output); it may also be
                      given as the last operand
)",
     {false, false, false, false, false, true},
     "IN.txt",
     1,
     1,
     1,
     Input::kFile,
     Output::kOptionOrOperand,
     "OUT",
     RunMakeCommand},
    {"drive-map show",
     "drive-map show FILE",
     "print the entries of a drive-map file",
     R"(Usage: cncfs drive-map show FILE
Prints the entries of the drive-map file FILE, one "key<TAB>value" line each, in
the order the library reads them: a table that drive-map make turns back into
the same file.

Options:
)",
     {},
     "FILE",
     1,
     1,
     1,
     Input::kFile,
     Output::kNone,
     "",
     RunShowCommand},
    {"lsp",
     "lsp",
     "serve descriptions to an editor as a language\n"
     "server: check's findings as you type,\n"
     "completion, hover, definitions, outline",
     R"(Usage: cncfs lsp
Runs a language server for descriptions, which an editor starts and speaks to
over standard input and output (JSON-RPC 2.0 in the Language Server Protocol's
framing); its log goes to standard error. It publishes check's findings on each
open description once typing pauses, and answers completion, hover, definition,
references, document symbols and quick fixes. A file whose top level holds
neither root nor VirtualNames gets no findings and empty answers.
Settings (initializationOptions, or workspace/didChangeConfiguration under
"cncfs"): "driveMap": the drive-map file to judge paths by (relative: from the
workspace's root; default: the library's built-in table).
Exit status 0 after the editor's shutdown and exit, 1 when the input ends
without them.

Options:
)",
     {},
     "",
     0,
     0,
     0,
     Input::kFile,
     Output::kNone,
     "",
     RunLspCommand},
    {"help",
     "help [COMMAND]",
     "print the help of one command",
     R"(Usage: cncfs help [COMMAND]
Prints the help of COMMAND, as 'cncfs COMMAND --help' does; without COMMAND,
the help of them all.

Options:
)",
     {},
     "[COMMAND]",
     0,
     2,
     0,
     Input::kFile,
     Output::kNone,
     "",
     RunHelpCommand},
};

// The help of the two drive-map commands together.
constexpr const char kDriveMapHelp[] =
    R"(Usage: cncfs drive-map make IN.txt -o OUT
       cncfs drive-map show FILE
make writes a drive-map file from a text table of "key value" lines ("#" begins
a comment line); show prints the entries of a drive-map file. See
'cncfs drive-map make --help' and 'cncfs drive-map show --help'.
)";

// Lays the commands out in two columns. The synopsis "ls FILE [ID]" takes 14 characters with its
// indent and gets 18 spaces, so its summary starts after 32.
int Overview() {
  std::cout << kIntroduction;
  constexpr std::size_t kColumn = 32;
  for (const Command& command : kCommands) {
    std::string line = std::string("  ") + command.synopsis;
    // A synopsis that reaches the column still gets one space, which also keeps the subtraction
    // from wrapping below zero.
    line.append(line.size() < kColumn ? kColumn - line.size() : 1, ' ');
    for (const char c : std::string(command.summary)) {
      line += c;
      // Indents the next line of the summary to the same column, so a summary must not end in a
      // line break.
      if (c == '\n') line.append(kColumn, ' ');
    }
    std::cout << line << '\n';
  }
  std::cout << kOverviewEnd;
  return kExitOk;
}

// Matches the whole name, so a command of two words must come joined by one space. The pointer
// leads into the static table and stays valid; null means that no row has the name.
const Command* FindCommand(const std::string& name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

int CommandHelp(const Command& command) {
  std::cout << command.help;
  // Only the rows with kListingSet turn this option on, which makes it the mark for the shared
  // option lines.
  if (command.options.description) std::cout << kListingOptions;
  std::cout << kHelpEnd;
  return kExitOk;
}

int Version() {
  std::cout << "cncfs " << CNCFS_VERSION << '\n';
  return kExitOk;
}

// The words that begin the commands' names: ls, ..., drive-map, help.
std::vector<std::string> CommandWords() {
  std::vector<std::string> words;
  for (const Command& command : kCommands) {
    const std::string name = command.name;
    // For a name of one word find gives npos, and substr then takes all of it.
    const std::string word = name.substr(0, name.find(' '));
    // Looks at the last word only, which is enough while the two drive-map rows are neighbours:
    // they give "drive-map" once.
    if (words.empty() || words.back() != word) words.push_back(word);
  }
  return words;
}

// The words that follow group in the names of the commands it begins: "make" and "show" for
// "drive-map"; none for a word that begins no name of two words.
std::vector<std::string> GroupWords(const std::string& group) {
  std::vector<std::string> words;
  // The space makes the match end at a word: "drive" does not match "drive-map make", and "ls"
  // does not match its own row, as that name has nothing after it.
  const std::string prefix = group + " ";
  for (const Command& command : kCommands) {
    const std::string name = command.name;
    if (name.compare(0, prefix.size(), prefix) == 0) words.push_back(name.substr(prefix.size()));
  }
  return words;
}

// The words quoted and joined as a sentence says them: "'a', 'b' or 'c'".
std::string Alternatives(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The last word gets " or " in place of a comma, so two words have no comma at all, and a
    // single word no joiner.
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += Quoted(words[i]);
  }
  return text;
}

std::string UnknownCommand(const std::string& word, const std::vector<std::string>& known,
                           const char* what) {
  // An empty suggestion leaves out the question. The list in known decides what can be suggested,
  // so callers pass the words that would fit at that very place.
  const std::string suggestion = ClosestWord(word, known);
  return std::string("unknown ") + what + " " + Quoted(word) +
         (suggestion.empty() ? "" : "; did you mean " + Quoted(suggestion) + "?");
}

// Takes the words of one command name as operands. No word gives the general help, "drive-map"
// alone the help of the pair, and "drive-map make" is joined into a name of the table. Its row
// allows two operands at most, so Prepare has refused a third before this runs.
int RunHelpCommand(const Arguments& arguments) {
  const std::vector<std::string>& words = arguments.operands;
  if (words.empty()) return Overview();
  std::string name = words[0];
  const std::vector<std::string> group = GroupWords(name);
  // A group word is no command by itself, so FindCommand would not find it; this has to come
  // first.
  if (!group.empty() && words.size() == 1) {
    std::cout << kDriveMapHelp;
    return kExitOk;
  }
  if (words.size() == 2) {
    // A second word makes sense only after a group word: "help ls tree" ends here.
    if (group.empty()) return UsageError("help", "help takes one command");
    name += " " + words[1];
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    if (words.size() == 2) {
      // Suggests among the words of the group, so a mistyped "drive-map mak" is compared with
      // "make" and "show" and not with the first words.
      return UsageError("help", UnknownCommand(words[1], group, (words[0] + " command").c_str()));
    }
    return UsageError("help", UnknownCommand(name, CommandWords(), "command"));
  }
  return CommandHelp(*command);
}

std::string Counted(std::size_t n, const char* one, const char* many) {
  // Only 1 takes the singular; 0 gives "0 operands".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Reads the command's arguments into *arguments: the description of --description put first,
// the output taken from -o or the last operand, the operand count checked, and the files it reads
// resolved, standard input copied to *copy. kExitOk, or the usage error printed.
int Prepare(const Command& command, const std::vector<std::string>& args, Arguments* arguments,
            TemporaryCopy* copy) {
  const std::string name = command.name;
  std::string error;
  if (!ParseArguments(args, command.options, arguments, &error)) return UsageError(name, error);
  // Leaves before the operands are checked, so "compile --help" works without any file. Run looks
  // at both flags next.
  if (arguments->help || arguments->version) return kExitOk;
  std::vector<std::string>& operands = arguments->operands;
  // In front it takes the place of FILE, and an operand that was typed moves up one: with
  // --description a.xml, the ID of ls is still the second. The counts below include it.
  if (arguments->hasDescription) operands.insert(operands.begin(), arguments->description);
  if (command.output != Output::kNone) {
    if (arguments->hasOutput && operands.size() > command.maxOperands) {
      return UsageError(name, "the file to write is given twice: with " + arguments->outputOption +
                                  " and as the last operand");
    }
    // "compile a.xml b.kvx" has one operand more than the maximum of 1, so b.kvx becomes the
    // output. With exactly one more there is no doubt which it is; a longer list is left whole for
    // the count check below.
    if (!arguments->hasOutput && command.output == Output::kOptionOrOperand &&
        operands.size() == command.maxOperands + 1) {
      arguments->output = operands.back();
      operands.pop_back();
      arguments->hasOutput = true;
    }
  }
  // A filter's habit: no file is standard input, unless someone would have to type it.
  if (command.input == Input::kFilter && operands.empty()) {
    // Without this test the command would sit waiting for typed input with no sign of why.
    if (StandardInputIsTerminal()) {
      return UsageError(name, name + " needs at least one file (\"-\": standard input)");
    }
    // Also meets the minimum of one operand that the check row asks for.
    operands.push_back("-");
  }
  // Taken after the last operand may have become the output, so it is true only when neither way
  // gave one.
  const bool outputMissing = command.output != Output::kNone && !arguments->hasOutput;
  // Comes before the test for the output, so a call that lacks both learns so in one message:
  // "compile needs IN.xml -o OUT.kvx".
  if (operands.size() < command.minOperands) {
    return UsageError(name, name + " needs " + command.operandWords +
                                (outputMissing ? std::string(" -o ") + command.outputWord : ""));
  }
  // A command without operands has empty operandWords, which would leave a hole in the general
  // message below.
  if (operands.size() > command.maxOperands && command.maxOperands == 0) {
    return UsageError(
        name, name + " takes no operands, not " + Counted(operands.size(), "operand", "operands"));
  }
  if (operands.size() > command.maxOperands) {
    // Names the output too when it could have been an operand: three operands for compile give
    // "compile takes IN.xml and OUT.kvx, not 3 operands".
    const std::string taken = command.output == Output::kOptionOrOperand && outputMissing
                                  ? std::string(" and ") + command.outputWord
                                  : "";
    return UsageError(name, name + " takes " + command.operandWords + taken + ", not " +
                                Counted(operands.size(), "operand", "operands"));
  }
  // By now the operand count is right, so the output is the one thing left to ask for.
  if (outputMissing) {
    return UsageError(name, name + " needs the file to write: -o " + command.outputWord);
  }

  // Standard input can be read once: by one operand at most.
  const std::size_t inputs = command.inputs < operands.size() ? command.inputs : operands.size();
  // The drive map counts as a reader as well: "ls - --drive-map -" makes two and is refused. This
  // limit is also why one TemporaryCopy is enough for all the files.
  std::size_t readers = arguments->hasDriveMap && arguments->driveMap.path == "-" ? 1 : 0;
  // The bound is the smaller of the row's inputs and the operands given, which is what keeps
  // kEvery from running past the end of the list.
  for (std::size_t i = 0; i < inputs; ++i) readers += operands[i] == "-" ? 1 : 0;
  if (readers > 1) {
    return UsageError(name,
                      "only one operand may be '-': standard input can be read only once "
                      "(to name a file called '-', write ./-)");
  }
  // Check reads its operands' standard input itself; every other file is opened by its path, as
  // the library opens it, and so is a drive map on standard input, for check too.
  const auto resolve = [&](const std::string& operand, bool description, bool readByCommand,
                           FileArgument* file) -> bool {
    // A file with a path of its own needs no copy. For a filter "-" is passed through as it is,
    // and its standard input is still unread when the command starts.
    if (operand != "-" || readByCommand) {
      *file = {operand, operand};
      return true;
    }
    // ReadStandardInput appends, so this has to start empty.
    std::string bytes;
    // A failed read skips the write, and either failure leaves its reason in error for the caller
    // to print. The ending of a description is chosen from its bytes, since standard input has no
    // name to go by.
    if (!ReadStandardInput(&bytes, &error) ||
        !copy->Write(bytes, description ? DescriptionEnding(bytes) : ".txt", &error)) {
      return false;
    }
    *file = {copy->Path(), kStandardInputName};
    return true;
  };
  // Keeps the order of the operands, so files[0] belongs to operands[0]. The operands themselves
  // are not changed and still say "-" where the file has the path of the copy.
  for (std::size_t i = 0; i < inputs; ++i) {
    FileArgument file;
    if (!resolve(operands[i], command.input == Input::kDescription, command.input == Input::kFilter,
                 &file)) {
      // The command line was right but the reading or copying failed, so this is a problem and not
      // wrong usage.
      return Fail(kExitProblem, error);
    }
    arguments->files.push_back(file);
  }
  // Both flags are false: the map is never taken for a description, and it is copied from standard
  // input even for check, which reads only its operands itself.
  if (arguments->hasDriveMap &&
      !resolve(arguments->driveMap.path, false, false, &arguments->driveMap)) {
    return Fail(kExitProblem, error);
  }
  return kExitOk;
}

// Takes the arguments without the program's name. Options in front of any command are answered
// first, then one or two words are made into a command name, and the rest goes through Prepare to
// the command's run function, whose result is the exit status.
int Run(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("", "no command given");
  const std::string& first = args[0];
  if (CommonOption(first) == "--help") return Overview();
  if (CommonOption(first) == "--version") return Version();
  // A lone "-" is no option; it goes on and is reported as an unknown command.
  if (first.size() > 1 && first[0] == '-') {
    return UsageError("", UnknownCommand(first, CommonOptions(), "option"));
  }
  std::string name = first;
  std::vector<std::string> rest(args.begin() + 1, args.end());
  const std::vector<std::string> group = GroupWords(first);
  // For "drive-map make in.txt" the first word begins two names, so the next word is moved from
  // rest into the name, and Prepare sees only in.txt.
  if (!group.empty()) {
    // The message lists the choices: drive-map needs 'make' or 'show'. Everything below reads
    // rest[0] and depends on this return.
    if (rest.empty()) return UsageError(first, first + " needs " + Alternatives(group));
    // Before the second word is known there is no single command to explain, so the help is that
    // of the group.
    if (CommonOption(rest[0]) == "--help") {
      std::cout << kDriveMapHelp;
      return kExitOk;
    }
    if (CommonOption(rest[0]) == "--version") return Version();
    if (rest[0].size() > 1 && rest[0][0] == '-') {
      return UsageError(first, UnknownCommand(rest[0], CommonOptions(), "option"));
    }
    // Checked here and not left to FindCommand, so that the suggestion comes from the group's own
    // words. Past this point the joined name is in the table.
    if (std::find(group.begin(), group.end(), rest[0]) == group.end()) {
      return UsageError(first, UnknownCommand(rest[0], group, (first + " command").c_str()));
    }
    name += " " + rest[0];
    rest.erase(rest.begin());
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) return UsageError("", UnknownCommand(name, CommandWords(), "command"));

  Arguments arguments;
  // It has to live here and not in Prepare, because the arguments hold its path and the command
  // opens it while it runs.
  TemporaryCopy copy;  // standard input, when an operand is "-"; removed on every way out
  const int prepared = Prepare(*command, rest, &arguments, &copy);
  // Prepare has already printed the error, so only the status is passed on.
  if (prepared != kExitOk) return prepared;
  // The flags are tested here because Prepare returns kExitOk for them with the operands
  // unchecked; running the command then could index an empty list. Help wins when both are given.
  if (arguments.help) return CommandHelp(*command);
  if (arguments.version) return Version();
  return command->run(arguments);
}

}  // namespace

}  // namespace cncfs::tool

// Turns each outcome, exceptions included, into an exit status. Catching them here also makes sure
// the stack is unwound, so the temporary copy in Run is destroyed when a command throws.
int main(int argc, char** argv) {
  using namespace cncfs::tool;
  int status = kExitProblem;
  try {
    // Must come before the first input or output. After it, C stdio and the C++ streams no longer
    // share buffers, so output written through both could come out in the wrong order.
    std::ios::sync_with_stdio(false);
    // Skips the program's name: an argc of 3 gives two arguments. An argc of 0 is possible and
    // gives an empty list, where argv + 1 would lie past the end.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    status = Run(args);
    // A full disk or a closed pipe may show only when the buffer is written out, so the stream is
    // flushed before its state is tested.
    std::cout.flush();
    // Replaces even a status of success: a listing that was cut short must not look complete to a
    // script.
    if (!std::cout) status = Fail(kExitProblem, "writing the output failed");
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, which would otherwise take it and print the
    // library's own text.
    status = Fail(kExitProblem, "out of memory");
  } catch (const std::exception& e) {
    status = Fail(kExitProblem, e.what());
  } catch (...) {
    // For thrown values that do not derive from std::exception and so carry no message to print.
    status = Fail(kExitProblem, "unexpected failure");
  }
  return status;
}
