// cncfs: what the file system of a CNC controller looks like to a user, from a description file
// and a drive-map file, asked of the cncfs library as an operator program asks it; and the
// checks and conversions that the engineers who write those files need.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "Checker.h"
#include "CommandLine.h"
#include "Compiler.h"
#include "Decompiler.h"
#include "Differ.h"
#include "DriveMapTable.h"
#include "HtmlReport.h"
#include "Listing.h"
#include "TextOutput.h"

#ifndef CNCFS_VERSION
#  error "CNCFS_VERSION must name the project version"
#endif

namespace cncfs::tool {

namespace {

constexpr const char kUsage[] =
    R"(Usage: cncfs COMMAND [OPTION]... [OPERAND]...
Shows what the file system of a CNC controller looks like to a user, from a
description file (XML text, or the binary .kvx form) and a drive-map file.

Commands:
  ls [ID]                    list the visible children of ROOT, or of the element
                             with the id ID ("{uuid}"; the braces may be left out)
  tree                       draw the whole tree the access level can see
  check [--json] FILE...     report what makes the library stop reading each
                             description or leave things out, and what it takes
                             but is almost surely wrong ("-": standard input)
  compile IN.xml OUT.kvx     write the binary form of a text description in which
                             check finds no error (--force: whatever it finds)
  decompile IN.kvx OUT.xml   write the text form of a binary description
  report FILE -o OUT.html    write one HTML page that shows the whole tree of a
                             description, which access level sees each element,
                             and what check finds in it
  diff OLD NEW               show what changes between two descriptions for the
                             users of each access level
  drive-map make IN.txt OUT  write a drive-map file from a text table of
                             "key value" lines ("#" begins a comment line)
  drive-map show FILE        print the entries of a drive-map file
)";

// The options of ls and tree, in the help of them all and in their own.
constexpr const char kListingOptions[] =
    R"(  --description FILE  the description file (required)
  --drive-map FILE    the drive-map file (default: the library's built-in table)
  --level L           the user's access level: 0 (system) to 7, or one of the
                      names system, oem_high, oem_low, user (default: 3, user)
  --json              print one JSON document instead of text
)";

constexpr const char kUsageEnd[] =
    R"(
  -h, --help          print this help and exit
  --version           print the version and exit
  help COMMAND        print the help of one command

Exit status: 0 done; 1 a problem found (a missing file, a syntax error, findings
of check, a failed load); 2 wrong usage. diff: 0 no difference, 1 differences,
2 wrong usage or a description that does not load.
)";

// The help of each command: its usage line and what it does.
struct CommandHelp {
  const char* command;
  const char* text;
  bool listing;  // followed by the options of ls and tree
};

constexpr CommandHelp kCommandHelp[] = {
    {"ls",
     R"(Usage: cncfs ls [ID] --description FILE [OPTION]...
Lists the elements the access level can see: the children of ROOT, or those of
the element with the id ID ("{uuid}"; the braces may be left out).
)",
     true},
    {"tree",
     R"(Usage: cncfs tree --description FILE [OPTION]...
Draws the whole tree of elements the access level can see, from ROOT down.
)",
     true},
    {"check",
     R"(Usage: cncfs check [--json] [--drive-map FILE] FILE...
Reads each description FILE (XML text or the binary .kvx form; "-" reads XML
text from standard input) with the library's own reader and builders, and
reports as FILE:LINE:COLUMN lines (FILE:PATH or FILE:byte N for .kvx):
  errors    what makes the library stop reading or leave something out
  warnings  what it takes but is almost surely not what was meant
  notes     the elements an error keeps from being built
Exit status 0 when it finds nothing, 1 when it reports something.

Options:
  --json              print one JSON document for all the files
  --drive-map FILE    judge the paths by this drive-map file (default: the
                      library's built-in table)
)",
     false},
    {"compile",
     R"(Usage: cncfs compile [--force] IN.xml OUT.kvx
Writes the binary form of the text description IN.xml to OUT.kvx, which the
library reads as it reads the text. A description in which 'cncfs check' finds
errors is refused, since nobody would see them in the binary form.

Options:
  --force             write it all the same
)",
     false},
    {"decompile",
     R"(Usage: cncfs decompile IN.kvx OUT.xml
Writes the text form of the binary description IN.kvx to OUT.xml: one element
per line, indented, every attribute in its order. Compiling it gives the same
listing at every level, and the same bytes when IN.kvx was written by compile.
What the text form cannot hold (a quote character in a value, a name the text
reader does not take, text beside child elements, nesting deeper than it reads)
is reported with its node path, as in /root[1]/dir[2], and nothing is written;
so is a damaged file (a NUL byte inside a value is damage).
)",
     false},
    {"report",
     R"(Usage: cncfs report FILE [--drive-map MAP] -o OUT.html
Writes one self-contained HTML page about the description FILE (XML text or the
binary .kvx form): its whole tree, with a column for each access level from
system to user that marks where each element is visible, what the library makes
of each element (its level, kind, device type, path, text id and logical path),
the elements it does not build and why, and what 'cncfs check' finds, inline
and as a list. The page filters by id, name or path, and shows the tree as the
user of one level sees it. It needs no network and no other file. A description
the library does not load gets its page too, with the errors that say why.

Options:
  --drive-map FILE    the drive-map file (default: the library's built-in table)
  -o, --output FILE   the page to write (required)
)",
     false},
    {"diff",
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
     false},
    {"drive-map",
     R"(Usage: cncfs drive-map make IN.txt OUT
       cncfs drive-map show FILE
make writes a drive-map file from a text table of "key value" lines ("#" begins
a comment line); show prints the entries of a drive-map file.
)",
     false},
};

int Usage() {
  std::cout << kUsage << "\nOptions of ls and tree:\n" << kListingOptions << kUsageEnd;
  return kExitOk;
}

// The help of command; a usage error for a command that does not exist.
int CommandUsage(const std::string& command) {
  for (const CommandHelp& help : kCommandHelp) {
    if (command != help.command) continue;
    std::cout << help.text;
    if (help.listing) std::cout << "\nOptions:\n" << kListingOptions;
    return kExitOk;
  }
  return UsageError("unknown command " + Quoted(command));
}

// Checks the operand count of a command that takes exactly count operands.
bool Operands(const Arguments& arguments, std::size_t count, const char* command, int* status) {
  if (arguments.operands.size() == count) return true;
  const std::size_t given = arguments.operands.size();
  *status = UsageError(std::string(command) + " takes " + std::to_string(count) +
                       (count == 1 ? " operand" : " operands") + ", not " + std::to_string(given));
  return false;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") return Usage();
  if (command == "help") {
    if (args.size() == 1) return Usage();
    if (args.size() > 2 && !(args[1] == "drive-map" && args.size() == 3)) {
      return UsageError("help takes one command");
    }
    return CommandUsage(args[1]);
  }
  if (command == "--version") {
    std::cout << "cncfs " << CNCFS_VERSION << '\n';
    return kExitOk;
  }

  std::vector<std::string> rest(args.begin() + 1, args.end());
  std::string name = command;
  if (command == "drive-map") {
    if (rest.empty()) return UsageError("drive-map needs 'make' or 'show'");
    if (rest[0] == "--help" || rest[0] == "-h") return CommandUsage(command);
    if (rest[0] != "make" && rest[0] != "show") {
      return UsageError("unknown drive-map command " + Quoted(rest[0]));
    }
    name += " " + rest[0];
    rest.erase(rest.begin());
  } else if (command != "ls" && command != "tree" && command != "check" && command != "compile" &&
             command != "decompile" && command != "report" && command != "diff") {
    if (command.size() > 1 && command[0] == '-') {
      return UsageError("unknown option " + Quoted(command));
    }
    return UsageError("unknown command " + Quoted(command));
  }

  OptionSet allowed;
  allowed.listing = command == "ls" || command == "tree";
  allowed.force = command == "compile";
  allowed.json = command == "check" || command == "diff";
  allowed.driveMap = command == "check" || command == "report" || command == "diff";
  allowed.level = command == "diff";
  allowed.output = command == "report";
  Arguments arguments;
  std::string error;
  if (!ParseArguments(rest, allowed, &arguments, &error)) return UsageError(name + ": " + error);
  if (arguments.help) return CommandUsage(command);

  int status = kExitOk;
  if (command == "ls") return RunList(arguments);
  if (command == "tree") return RunTree(arguments);
  if (command == "check") {
    if (arguments.operands.empty()) return UsageError("check needs at least one file");
    return RunCheck(arguments.operands, arguments.json,
                    arguments.hasDriveMap ? &arguments.driveMap : nullptr);
  }
  if (command == "compile") {
    if (!Operands(arguments, 2, "compile", &status)) return status;
    return RunCompile(arguments.operands[0], arguments.operands[1], arguments.force);
  }
  if (command == "decompile") {
    if (!Operands(arguments, 2, "decompile", &status)) return status;
    return RunDecompile(arguments.operands[0], arguments.operands[1]);
  }
  if (command == "report") {
    if (!Operands(arguments, 1, "report", &status)) return status;
    if (!arguments.hasOutput) return UsageError("report needs the page to write: -o OUT.html");
    return RunReport(arguments);
  }
  if (command == "diff") {
    if (!Operands(arguments, 2, "diff", &status)) return status;
    return RunDiff(arguments);
  }
  if (name == "drive-map make") {
    if (!Operands(arguments, 2, "drive-map make", &status)) return status;
    return RunDriveMapMake(arguments.operands[0], arguments.operands[1]);
  }
  if (!Operands(arguments, 1, "drive-map show", &status)) return status;
  return RunDriveMapShow(arguments.operands[0]);
}

}  // namespace

}  // namespace cncfs::tool

int main(int argc, char** argv) {
  using namespace cncfs::tool;
  int status = kExitProblem;
  try {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    status = Run(args);
    std::cout.flush();
    if (!std::cout) status = Fail(kExitProblem, "writing the output failed");
  } catch (const std::bad_alloc&) {
    status = Fail(kExitProblem, "out of memory");
  } catch (const std::exception& e) {
    status = Fail(kExitProblem, e.what());
  } catch (...) {
    status = Fail(kExitProblem, "unexpected failure");
  }
  return status;
}
