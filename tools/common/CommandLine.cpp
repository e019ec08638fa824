#include "common/CommandLine.h"

#include <algorithm>

#include "common/EditDistance.h"
#include "common/TextOutput.h"

namespace cncfs::tool {

namespace {

const std::vector<std::string> kLevelNames{"system", "oem_high", "oem_low", "user"};

// An access level: a whole number from 0 (system) to 7 (elements that name none), or the name a
// description gives one of the levels 0 to 3.
bool ParseLevel(const std::string& text, int* level) {
  for (int i = 0; i < 4; ++i) {
    if (text == kLevelNames[static_cast<std::size_t>(i)]) {
      *level = i;
      return true;
    }
  }
  if (text.size() != 1 || text[0] < '0' || text[0] > '7') return false;
  *level = text[0] - '0';
  return true;
}

// The level name a wrong one stands for: written in capitals or with a dash, or mistyped.
std::string LevelSuggestion(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) {
    if (c == '-') c = '_';
  }
  const bool named = std::find(kLevelNames.begin(), kLevelNames.end(), folded) != kLevelNames.end();
  return named ? folded : ClosestWord(folded, kLevelNames);
}

struct Option {
  const char* name;
  char shortName;  // '\0': none
  bool takesValue;
  bool OptionSet::*allowed;  // null: every command takes it
};

const Option kOptions[] = {
    {"--description", '\0', true, &OptionSet::description},
    {"--drive-map", '\0', true, &OptionSet::driveMap},
    {"--level", '\0', true, &OptionSet::level},
    {"--json", '\0', false, &OptionSet::json},
    {"--force", '\0', false, &OptionSet::force},
    {"--output", 'o', true, &OptionSet::output},
    {"--help", 'h', false, nullptr},
    {"--version", 'V', false, nullptr},
};

// The option arg names, long ("--name") or short ("-n"), and whether the command takes it; null
// for one that no command takes.
const Option* FindOption(const std::string& arg, const OptionSet& allowed) {
  for (const Option& option : kOptions) {
    const bool named =
        arg[1] == '-' ? arg == option.name : arg.size() == 2 && arg[1] == option.shortName;
    if (named && (option.allowed == nullptr || allowed.*option.allowed)) return &option;
  }
  return nullptr;
}

std::string WithSuggestion(const std::string& message, const std::string& suggestion) {
  return suggestion.empty() ? message : message + "; did you mean " + Quoted(suggestion) + "?";
}

}  // namespace

std::string CommonOption(const std::string& arg) {
  const Option* option = arg.size() > 1 && arg[0] == '-' ? FindOption(arg, OptionSet{}) : nullptr;
  return option != nullptr ? option->name : "";
}

std::vector<std::string> CommonOptions() {
  std::vector<std::string> names;
  for (const Option& option : kOptions) {
    if (option.allowed == nullptr) names.push_back(option.name);
  }
  return names;
}

std::string LevelName(int level) {
  return level >= 0 && level < 4 ? kLevelNames[static_cast<std::size_t>(level)]
                                 : std::to_string(level);
}

bool ParseArguments(const std::vector<std::string>& args, const OptionSet& allowed, Arguments* out,
                    std::string* error) {
  std::vector<std::string> known;
  for (const Option& option : kOptions) {
    if (option.allowed == nullptr || allowed.*option.allowed) known.push_back(option.name);
  }
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      out->operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value", "--name value", and the short forms "-h", "-V", "-o value" and "-ovalue".
    std::string written;  // the option as the user wrote it
    std::string name;     // its long name
    std::string value;
    bool hasValue = false;
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      written = name = arg.substr(0, equals);
      hasValue = equals != std::string::npos;
      if (hasValue) value = arg.substr(equals + 1);
    } else {
      written = arg.substr(0, 2);
      const Option* option = FindOption(written, allowed);
      if (option == nullptr) {
        *error = "unknown option " + Quoted(written);
        return false;
      }
      name = option->name;
      hasValue = arg.size() > 2;
      if (hasValue) value = arg.substr(2);
    }
    const Option* option = FindOption(name, allowed);
    if (option == nullptr) {
      *error = WithSuggestion("unknown option " + Quoted(written), ClosestWord(written, known));
      return false;
    }
    if (option->takesValue && !hasValue) {
      if (i + 1 == args.size()) {
        *error = "option " + Quoted(written) + " needs a value";
        return false;
      }
      value = args[++i];
    } else if (!option->takesValue && hasValue) {
      *error = "option " + Quoted(written) + " takes no value";
      return false;
    }
    if (name == "--help") {
      out->help = true;
    } else if (name == "--version") {
      out->version = true;
    } else if (name == "--description") {
      out->hasDescription = true;
      out->description = value;
    } else if (name == "--drive-map") {
      out->hasDriveMap = true;
      out->driveMap = {value, value};
    } else if (name == "--output") {
      out->hasOutput = true;
      out->output = value;
      out->outputOption = written;
    } else if (name == "--level") {
      out->hasLevel = true;
      if (!ParseLevel(value, &out->level)) {
        *error = WithSuggestion(written +
                                    " takes an access level from 0 to 7 or system, oem_high, "
                                    "oem_low or user, not " +
                                    Quoted(value),
                                LevelSuggestion(value));
        return false;
      }
    } else if (name == "--force") {
      out->force = true;
    } else {
      out->json = true;
    }
  }
  return true;
}

}  // namespace cncfs::tool
