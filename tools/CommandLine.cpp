/*
 * Sorts a command's arguments into operands and option fields in one pass from left to right, and
 * converts access levels between numbers and names. The caller's OptionSet decides which options
 * are accepted, and that test comes before a value is looked for. Results go into out as the scan
 * proceeds, so after a false return it may be partly filled, with the reason in error.
 */
#include "CommandLine.h"

#include "TextOutput.h"

namespace cncfs::tool {

namespace {

// The index is the level, so the order matters; ParseLevel and LevelName both rely on there being
// four names.
constexpr const char* kLevelNames[] = {"system", "oem_high", "oem_low", "user"};

// An access level: a whole number from 0 (system) to 7 (elements that name none), or the name a
// description gives one of the levels 0 to 3.
bool ParseLevel(const std::string& text, int* level) {
  for (int i = 0; i < 4; ++i) {
    if (text == kLevelNames[i]) {
      *level = i;
      return true;
    }
  }
  // The length test turns away "", "07" and "10"; only a single digit gets through.
  if (text.size() != 1 || text[0] < '0' || text[0] > '7') return false;
  *level = text[0] - '0';
  return true;
}

}  // namespace

std::string LevelName(int level) {
  return level >= 0 && level < 4 ? kLevelNames[level] : std::to_string(level);
}

bool ParseArguments(const std::vector<std::string>& args, const OptionSet& allowed, Arguments* out,
                    std::string* error) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is an operand, as is everything after "--", even "--json".
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      out->operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Accepted whatever the OptionSet says; scanning goes on, so a later bad option still fails.
    if (arg == "--help" || arg == "-h") {
      out->help = true;
      continue;
    }
    // "--name=value" or "--name value".
    const std::size_t equals = arg.find('=');
    // Without '=' equals is npos and substr yields the whole argument.
    std::string name = arg.substr(0, equals);
    if (name == "-o") name = "--output";
    const bool takesValue =
        name == "--description" || name == "--drive-map" || name == "--level" || name == "--output";
    const bool known = (allowed.listing && (name == "--description" || name == "--drive-map" ||
                                            name == "--level" || name == "--json")) ||
                       (allowed.json && name == "--json") || (allowed.force && name == "--force") ||
                       (allowed.driveMap && name == "--drive-map") ||
                       (allowed.level && name == "--level") ||
                       (allowed.output && name == "--output");
    if (!known) {
      *error = "unknown option " + Quoted(name);
      return false;
    }
    std::string value;
    if (takesValue) {
      if (equals != std::string::npos) {
        // Only the first '=' splits: "--output=a=b" gives "a=b", and "--output=" an empty value.
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The increment consumes the value, so the loop doesn't see it again as an operand; a
        // leading '-' isn't examined.
        value = args[++i];
      } else {
        *error = "option " + Quoted(name) + " needs a value";
        return false;
      }
    } else if (equals != std::string::npos) {
      *error = "option " + Quoted(name) + " takes no value";
      return false;
    }
    // A repeated option overwrites the earlier value, so the last one wins.
    if (name == "--description") {
      out->hasDescription = true;
      out->description = value;
    } else if (name == "--drive-map") {
      out->hasDriveMap = true;
      out->driveMap = value;
    } else if (name == "--output") {
      out->hasOutput = true;
      out->output = value;
    } else if (name == "--level") {
      out->hasLevel = true;
      if (!ParseLevel(value, &out->level)) {
        *error =
            "--level takes an access level from 0 to 7 or system, oem_high, oem_low or user, "
            "not " +
            Quoted(value);
        return false;
      }
    } else if (name == "--force") {
      out->force = true;
    } else {
      // Only "--json" is left here, since unknown names have already returned.
      out->json = true;
    }
  }
  return true;
}

}  // namespace cncfs::tool
