// The options and operands of one command, read in the GNU way: options and operands in any
// order, "--name value" or "--name=value" ("-o value" or "-ovalue"), and "--" ending the options.
#pragma once

#include <string>
#include <vector>

namespace cncfs::tool {

// The options a command takes besides --help and --version, which every command takes.
struct OptionSet {
  bool description = false;  // --description FILE, the description operand given as an option
  bool driveMap = false;     // --drive-map FILE
  bool level = false;        // --level L
  bool json = false;         // --json
  bool force = false;        // --force
  bool output = false;       // -o, --output FILE
};

// A file a command reads: the path it opens, and the name its messages give the file. They differ
// for standard input ("-"), which is read from a temporary copy and named "<stdin>".
struct FileArgument {
  std::string path;
  std::string name;
};

struct Arguments {
  std::vector<std::string> operands;  // as given; the command table adds the options' files
  bool help = false;
  bool version = false;
  bool hasDescription = false;
  std::string description;
  bool hasDriveMap = false;
  FileArgument driveMap;
  bool hasLevel = false;
  int level = 3;  // the library's own level until a host sets one
  bool hasOutput = false;
  std::string output;        // "-": standard output
  std::string outputOption;  // "-o" or "--output", as it was written
  bool json = false;
  bool force = false;
  // The files the command reads, in the order of its operands (ls, tree, report and diff: the
  // descriptions; check: every operand), with standard input resolved.
  std::vector<FileArgument> files;
};

// The long name of the option arg is when every command takes it ("--help" for "-h" and for
// "--help"); empty for any other word.
std::string CommonOption(const std::string& arg);
// The options every command takes, by their long names: --help, --version.
std::vector<std::string> CommonOptions();

// The name of an access level, as descriptions give the levels 0 to 3 (system, oem_high, oem_low,
// user); the number for others.
std::string LevelName(int level);

// Reads args (the words after the command's name). False with *error set when they are wrong,
// naming each option as it was written.
bool ParseArguments(const std::vector<std::string>& args, const OptionSet& allowed, Arguments* out,
                    std::string* error);

}  // namespace cncfs::tool
