// The options and operands of one command, read in the GNU way: options and operands in any
// order, "--name value" or "--name=value", and "--" ending the options.
#pragma once

#include <string>
#include <vector>

namespace cncfs::tool {

// The options a command takes besides --help, which every command takes.
struct OptionSet {
  bool listing = false;   // --description, --drive-map, --level, --json
  bool force = false;     // --force
  bool json = false;      // --json
  bool driveMap = false;  // --drive-map
  bool level = false;     // --level
  bool output = false;    // -o, --output
};

struct Arguments {
  std::vector<std::string> operands;
  bool help = false;
  bool hasDescription = false;
  std::string description;
  bool hasDriveMap = false;
  std::string driveMap;
  bool hasLevel = false;
  int level = 3;  // the library's own level until a host sets one
  bool hasOutput = false;
  std::string output;
  bool json = false;
  bool force = false;
};

// The name of an access level, as descriptions give the levels 0 to 3 (system, oem_high, oem_low,
// user); the number for the others.
std::string LevelName(int level);

// Reads args (the words after the command's name). False with *error set when they are wrong.
bool ParseArguments(const std::vector<std::string>& args, const OptionSet& allowed, Arguments* out,
                    std::string* error);

}  // namespace cncfs::tool
