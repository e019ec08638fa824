// The commands README.md and examples/README.md show, run as they are written. The READMEs are
// read when the tests run, so what is tested is what the READMEs say now:
// - the `cncfs ...` lines of their indented blocks run from the README's directory: verbatim, or,
//   for a usage line with placeholders, once without its bracketed options and once with all of
//   them, the placeholders filled in from the example files (ExampleValues);
// - `scripts/run.sh ...` runs in a copy of the repository's layout whose build steps do nothing
//   and whose build/default/tools/cncfs is this build's command; and `scripts/run.sh` followed by
//   the README's `cmake --install` runs for real in a copy of the sources;
// - the other `scripts/...` commands are stages of continuous integration, far too long to run
//   here: each has to be one that .ci/run runs (or a script it runs), or a variant of one that the
//   script takes;
// - a block of other commands (a host built against the installed library) runs as one shell
//   session in a fresh directory, with this build installed by the README's `cmake --install`
//   (this build tree for its build/default) into a fresh prefix for PREFIX, and the README's C
//   example as host.c;
// - the block that installs the Python package runs in a copy of the sources; the Python example
//   runs with the package it installed and with the package's sources, on this build's library;
// - the block that loads the bash completion runs in a shell without bash-completion;
// - the blocks of the section "Windows", commands for the unpacked Windows archive (CNCFS_DIR),
//   are left to the archive's test under Wine (tests/win32/ArchiveTest.py, which
//   scripts/test-windows.sh runs), which runs those it can.
// The C# example is not run here: the binding's test (scripts/test-dotnet.sh) makes the same calls.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "JsonReader.h"
#include "ProcessRunner.h"
#include "TempDir.h"

namespace cncfs {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::ReadFile;
using test::TempDir;

const std::string kSource = CNCFS_SOURCE_DIR;
const std::string kTool = CNCFS_TOOL_PATH;

// ---------------------------------------------------------------------------------------------
// Text helpers.

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string Joined(const std::vector<std::string>& words, const char* separator = " ") {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
  return text;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool IsWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
}

// Whether word occurs in text as a whole word, not inside a longer one.
bool HasWord(const std::string& text, const std::string& word) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !IsWordCharacter(text[at - 1])) &&
        (end == text.size() || !IsWordCharacter(text[end]))) {
      return true;
    }
  }
  return false;
}

// text with every whole-word occurrence of word replaced by value (so PREFIX, not
// CMAKE_PREFIX_PATH).
std::string ReplaceWord(std::string text, const std::string& word, const std::string& value) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !IsWordCharacter(text[at - 1])) &&
        (end == text.size() || !IsWordCharacter(text[end]))) {
      text.replace(at, word.size(), value);
      at += value.size();
    } else {
      at = end;
    }
  }
  return text;
}

// A usage placeholder: FILE, ID, IN.xml, SECONDS; commands and options are lower case.
bool IsPlaceholder(const std::string& word) {
  return !word.empty() && std::isupper(static_cast<unsigned char>(word[0])) != 0;
}

// word without the brackets of an optional group: [--level, L] give --level, L.
std::string Unbracketed(std::string word) {
  word.erase(std::remove_if(word.begin(), word.end(), [](char c) { return c == '[' || c == ']'; }),
             word.end());
  return word;
}

// The lines of a shell script without its comment lines.
std::string CodeOf(const std::string& script) {
  std::istringstream in(script);
  std::string code;
  for (std::string line; std::getline(in, line);) {
    if (!StartsWith(Trim(line), "#")) code += line + "\n";
  }
  return code;
}

std::string AfterFirstLine(const std::string& text) {
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? "" : text.substr(end + 1);
}

// A path as one shell word.
std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

void MakeExecutable(const std::string& path) {
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// ---------------------------------------------------------------------------------------------
// The READMEs.

struct Readme {
  std::string dir;                                          // where its commands run: where it lies
  std::vector<std::vector<std::string>> blocks;             // the commands of each indented block
  std::vector<std::pair<std::string, std::string>> fences;  // language and text of code fences
  std::vector<std::string> spans;  // inline code, each run of white space made one space
};

// Reads a Markdown file: indented blocks (begun after a blank line; comment lines left out),
// fenced code and the inline code of the rest.
Readme ReadReadme(const std::string& dir, const std::string& name) {
  Readme readme;
  readme.dir = dir;
  const std::string text = ReadFile(dir + "/" + name);
  EXPECT_FALSE(text.empty()) << "cannot read " << dir << "/" << name;
  std::istringstream in(text);
  std::string prose, language, code;
  bool inFence = false, inBlock = false, afterBlank = true;
  for (std::string line; std::getline(in, line);) {
    const bool blank = Trim(line).empty();
    if (inFence) {
      if (StartsWith(line, "```")) {
        readme.fences.emplace_back(language, code);
        inFence = false;
      } else {
        code += line + "\n";
      }
    } else if (StartsWith(line, "```")) {
      inFence = true;
      inBlock = false;
      language = Trim(line.substr(3));
      code.clear();
    } else if (!blank && StartsWith(line, "    ") && (inBlock || afterBlank)) {
      if (!inBlock) readme.blocks.emplace_back();
      inBlock = true;
      if (!StartsWith(Trim(line), "#")) readme.blocks.back().push_back(Trim(line));
    } else if (!blank) {
      inBlock = false;
      prose += line + "\n";
    } else {
      prose += "\n";
    }
    afterBlank = blank;
  }
  const std::regex span("`([^`]+)`");
  for (std::sregex_iterator it(prose.begin(), prose.end(), span), end; it != end; ++it) {
    readme.spans.push_back(Joined(Words((*it)[1].str())));
  }
  return readme;
}

std::vector<Readme> Readmes() {
  return {ReadReadme(kSource, "README.md"), ReadReadme(kSource + "/examples", "README.md")};
}

// The `scripts/...` commands the READMEs show, in blocks or inline, each once.
std::vector<std::string> ScriptCommands() {
  std::vector<std::string> commands;
  const auto add = [&commands](const std::string& text) {
    const std::string command = Joined(Words(text));
    if (StartsWith(command, "scripts/") &&
        std::find(commands.begin(), commands.end(), command) == commands.end()) {
      commands.push_back(command);
    }
  };
  for (const Readme& readme : Readmes()) {
    for (const auto& block : readme.blocks) std::for_each(block.begin(), block.end(), add);
    std::for_each(readme.spans.begin(), readme.spans.end(), add);
  }
  return commands;
}

// A block that installs the Python package from the sources.
bool IsPythonInstall(const std::vector<std::string>& block) {
  return std::any_of(block.begin(), block.end(), [](const std::string& command) {
    return command.find("./bindings/python") != std::string::npos;
  });
}

// A block that loads the bash completion into a shell.
bool IsCompletion(const std::vector<std::string>& block) {
  return std::any_of(block.begin(), block.end(), [](const std::string& command) {
    return StartsWith(command, "source ") && command.find("completion") != std::string::npos;
  });
}

// A block of the section "Windows": commands for the folder of the unpacked Windows archive.
bool IsWindows(const std::vector<std::string>& block) {
  return std::any_of(block.begin(), block.end(), [](const std::string& command) {
    return command.find("CNCFS_DIR") != std::string::npos;
  });
}

// A block of commands that are neither the project's scripts nor the cncfs command, and that
// build a host against the installed library.
bool IsSession(const std::vector<std::string>& block) {
  return !IsPythonInstall(block) && !IsCompletion(block) && !IsWindows(block) &&
         std::any_of(block.begin(), block.end(), [](const std::string& command) {
           return !StartsWith(command, "scripts/") && !StartsWith(command, "cncfs ");
         });
}

// ---------------------------------------------------------------------------------------------
// Running commands.

ProcessResult Run(const std::vector<std::string>& words,
                  const std::vector<std::string>& settings = {},
                  const std::string& input = "/dev/null") {
  const TempDir output;
  return test::RunProcess(words, output.File("out"), output.File("err"), settings, input);
}

// Runs command (one or several lines) with bash in dir, as a person types it there; standard
// input read from the file input.
ProcessResult Shell(const std::string& dir, const std::string& command,
                    const std::vector<std::string>& settings = {},
                    const std::string& input = "/dev/null") {
  return Run({"/bin/bash", "-c", "cd -- \"$1\" || exit 125; set --\n" + command, "bash", dir},
             settings, input);
}

// The PATH setting that puts dir first.
std::string PathWith(const std::string& dir) {
  const char* path = std::getenv("PATH");
  return "PATH=" + dir + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

// A copy of the sources in dir/cncfs, without build trees, in which scripts/setup.sh does
// nothing (the machine has what the tests need); returns its path.
std::string CopyOfSources(const TempDir& dir) {
  const std::string tree = dir.File("cncfs");
  fs::create_directories(tree);
  for (const auto& entry : fs::directory_iterator(kSource)) {
    const std::string name = entry.path().filename().string();
    if (name == "build" || name == ".git" || name == ".venv") continue;
    fs::copy(entry.path(), tree + "/" + name,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  fs::remove(tree + "/scripts/setup.sh");
  MakeExecutable(dir.Write("cncfs/scripts/setup.sh", "#!/bin/sh\n"));
  return tree;
}

// Every file and directory below dir, but for those below the directory skipped.
std::set<std::string> FilesBelow(const std::string& dir, const std::string& skipped) {
  std::set<std::string> files;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), dir).string();
    if (name == skipped) {
      it.disable_recursion_pending();
      continue;
    }
    files.insert(name);
  }
  return files;
}

// ---------------------------------------------------------------------------------------------
// What continuous integration runs.

// The command lines of the scripts .ci/run runs, as it runs them: .ci/run runs in a copy of the
// repository's layout in which each script only notes how it was called. Then the `scripts/...`
// lines of each script it runs, and of the scripts those run, as they are written.
std::set<std::string> CiCommands() {
  const TempDir tree;
  fs::create_directories(tree.File(".ci"));
  fs::create_directories(tree.File("scripts"));
  fs::create_symlink(kSource + "/.ci/run", tree.File(".ci/run"));
  const std::string calls = tree.File("calls");
  for (const auto& entry : fs::directory_iterator(kSource + "/scripts")) {
    const std::string name = "scripts/" + entry.path().filename().string();
    MakeExecutable(tree.Write(name, "#!/bin/sh\necho \"" + name + " $*\" >>'" + calls + "'\n"));
  }
  const ProcessResult ci = Run({tree.File(".ci/run")});
  EXPECT_EQ(ci.status, 0) << ci.err;

  std::set<std::string> commands, read;
  std::vector<std::string> pending;
  std::istringstream called(ReadFile(calls));
  for (std::string line; std::getline(called, line);) {
    commands.insert(Joined(Words(line)));
    pending.push_back(Words(line).at(0));
  }
  while (!pending.empty()) {
    const std::string script = pending.back();
    pending.pop_back();
    if (!read.insert(script).second) continue;
    std::istringstream code(CodeOf(ReadFile(kSource + "/" + script)));
    for (std::string line; std::getline(code, line);) {
      std::vector<std::string> words = Words(line);
      if (words.empty() || !StartsWith(words[0], "scripts/")) continue;
      // The command ends where a redirection, another command or a comment begins.
      const auto end = std::find_if(words.begin(), words.end(), [](const std::string& word) {
        return std::string(";&|<>#").find(word[0]) != std::string::npos;
      });
      words.erase(end, words.end());
      commands.insert(Joined(words));
      pending.push_back(words[0]);
    }
  }
  return commands;
}

// The names of the workflow presets, which scripts/test.sh takes.
std::set<std::string> WorkflowPresets() {
  const std::optional<test::Json> presets =
      test::JsonReader(ReadFile(kSource + "/CMakePresets.json")).Document();
  EXPECT_TRUE(presets.has_value()) << "CMakePresets.json does not read as JSON";
  std::set<std::string> names;
  const test::Json* workflows = presets ? presets->Member("workflowPresets") : nullptr;
  for (const test::Json& preset : workflows ? workflows->items : std::vector<test::Json>{}) {
    if (const test::Json* name = preset.Member("name")) names.insert(name->text);
  }
  return names;
}

TEST(ReadmeScripts, AreRunByContinuousIntegrationOrVariantsOfWhatItRuns) {
  const std::set<std::string> ci = CiCommands();
  const std::set<std::string> presets = WorkflowPresets();
  for (const std::string& command : ScriptCommands()) {
    SCOPED_TRACE(command);
    const std::vector<std::string> words = Words(command);
    if (words[0] == "scripts/run.sh") continue;  // run by ReadmeRunScript
    const std::string script = kSource + "/" + words[0];
    if (access(script.c_str(), X_OK) != 0) {
      ADD_FAILURE() << "no executable " << words[0];
      continue;
    }
    if (ci.count(command) != 0) continue;
    // A variant: the script runs in CI in some form, and it takes each word of the arguments (an
    // option or value its code tests for, or a workflow preset it hands to cmake).
    EXPECT_TRUE(
        std::any_of(ci.begin(), ci.end(),
                    [&words](const std::string& run) { return Words(run).at(0) == words[0]; }))
        << "continuous integration runs no form of " << words[0];
    const std::string code = CodeOf(ReadFile(script));
    const bool takesPreset = code.find("cmake --workflow --preset") != std::string::npos;
    for (std::size_t i = 1; i < words.size(); ++i) {
      std::istringstream alternatives(Unbracketed(words[i]));
      for (std::string argument; std::getline(alternatives, argument, '|');) {
        if (argument.empty() || IsPlaceholder(argument)) continue;
        EXPECT_TRUE(HasWord(code, argument) || (takesPreset && presets.count(argument) != 0))
            << words[0] << " does not take " << argument;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// scripts/run.sh

// Runs in a copy of the repository's layout: its build steps (scripts/setup.sh and cmake, which
// CI's scripts/test.sh runs for the same preset) do nothing there, and build/default/tools/cncfs
// is this build's command.
TEST(ReadmeRunScript, RunsTheExampleOrTheCommandGiven) {
  const TempDir tree;
  for (const char* dir : {"scripts", "build/default/tools", "bin"}) {
    fs::create_directories(tree.File(dir));
  }
  fs::create_symlink(kSource + "/scripts/run.sh", tree.File("scripts/run.sh"));
  fs::create_symlink(kSource + "/examples", tree.File("examples"));
  fs::create_symlink(kTool, tree.File("build/default/tools/cncfs"));
  MakeExecutable(tree.Write("scripts/setup.sh", "#!/bin/sh\n"));
  MakeExecutable(tree.Write("bin/cmake", "#!/bin/sh\n"));

  std::vector<std::string> commands = ScriptCommands();
  commands.erase(std::remove_if(commands.begin(), commands.end(),
                                [](const std::string& command) {
                                  return Words(command).at(0) != "scripts/run.sh";
                                }),
                 commands.end());
  ASSERT_FALSE(commands.empty()) << "no scripts/run.sh command found";
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const ProcessResult run = Shell(tree.Path(), command, {PathWith(tree.File("bin"))});
    EXPECT_EQ(run.status, 0) << run.err;
    // Without arguments it shows `cncfs tree` of the example controller with the built-in drive
    // table; with them, what the command they give prints. (The first line of a tree names the
    // description file as given.)
    std::vector<std::string> arguments = Words(command);
    arguments.erase(arguments.begin());
    const ProcessResult direct = Shell(
        tree.Path(), Quoted(kTool) + " " +
                         (arguments.empty() ? "tree examples/controller.xml" : Joined(arguments)));
    EXPECT_EQ(direct.status, 0) << direct.err;
    EXPECT_FALSE(AfterFirstLine(direct.out).empty());
    EXPECT_EQ(AfterFirstLine(run.out), AfterFirstLine(direct.out));
  }
}

// The README's `scripts/run.sh` and then its `cmake --install build/default --prefix PREFIX`, in a
// copy of the sources: the install needs nothing that the script does not build. The copy is
// configured without its tests (a wrapper adds -DCNCFS_BUILD_TESTS=OFF to the script's configure
// step), which the install does not hold, so that the build takes seconds.
TEST(ReadmeRunScript, ThenTheReadmesInstallInstallsEverything) {
  const Readme readme = ReadReadme(kSource, "README.md");
  const auto install =
      std::find_if(readme.spans.begin(), readme.spans.end(),
                   [](const std::string& s) { return StartsWith(s, "cmake --install "); });
  ASSERT_NE(install, readme.spans.end()) << "no cmake --install command found";
  const std::vector<std::string> scripts = ScriptCommands();
  ASSERT_NE(std::find(scripts.begin(), scripts.end(), "scripts/run.sh"), scripts.end())
      << "the README shows no plain scripts/run.sh";

  const TempDir work;
  const std::string tree = CopyOfSources(work);
  fs::create_directories(work.File("bin"));
  MakeExecutable(work.Write("bin/cmake",
                            "#!/bin/sh\n"
                            "if [ \"$1\" = --preset ]; then\n"
                            "  exec '" CNCFS_CMAKE_COMMAND "' \"$@\" -DCNCFS_BUILD_TESTS=OFF\n"
                            "fi\n"
                            "exec '" CNCFS_CMAKE_COMMAND "' \"$@\"\n"));
  const ProcessResult run = Shell(tree, "scripts/run.sh", {PathWith(work.File("bin"))});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("_N_MPF_DIR"), std::string::npos) << run.out;

  const std::string prefix = work.File("prefix");
  const ProcessResult installed = Shell(tree, ReplaceWord(*install, "PREFIX", prefix));
  ASSERT_EQ(installed.status, 0) << *install << "\n" << installed.out << installed.err;
  for (const char* file :
       {"bin/cncfs", "include/cncfs.h", "lib/libcncfs.so.0", "lib/pkgconfig/cncfs.pc",
        "lib/cmake/cncfs/cncfsConfig.cmake", "share/man/man1/cncfs.1.gz",
        "share/bash-completion/completions/cncfs", "share/doc/cncfs/examples/controller.xml"}) {
    EXPECT_TRUE(fs::exists(prefix + "/" + file)) << "not installed: " << file;
  }
  const ProcessResult listed =
      Shell(work.Path(), Quoted(prefix + "/bin/cncfs") + " tree " +
                             Quoted(prefix + "/share/doc/cncfs/examples/controller.xml"));
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("_N_MPF_DIR"), std::string::npos) << listed.out;
}

// ---------------------------------------------------------------------------------------------
// The cncfs command

// The example value of a placeholder of a usage line, where it follows the word after (any word
// when after is empty).
struct ExampleValue {
  std::string placeholder, after, value;
};

// The directory _N_MPF_DIR of examples/controller.xml: visible at every level, with a child.
const char kDirectoryId[] = "{1A2B0001-0000-4000-8000-000000000001}";

std::vector<ExampleValue> ExampleValues(const TempDir& output) {
  const std::string examples = kSource + "/examples/";
  return {
      {"FILE", "ls", examples + "controller.xml"},
      {"FILE", "tree", examples + "controller.xml"},
      {"FILE", "--drive-map", examples + "drives.map"},
      {"FILE", "check", examples + "controller.xml"},
      {"FILE...", "check", examples + "controller.xml"},
      {"FILE...", "--json", examples + "controller.xml"},
      {"FILE...", "FILE", examples + "controller.xml"},  // check's, after --drive-map FILE
      {"FILE", "show", examples + "drives.map"},
      {"FILE", "report", examples + "controller.xml"},
      {"OUT.html", "", output.File("report.html")},
      {"IN.kvx", "", output.File("controller.kvx")},  // compile's, which comes before
      {"OUT.xml", "", output.File("decompiled.xml")},
      {"OLD", "", examples + "controller.xml"},
      {"NEW", "", output.File("controller.kvx")},
      {"ID", "", kDirectoryId},
      {"L", "", "0"},
      {"COMMAND", "", "ls"},
      {"IN.xml", "", examples + "controller.xml"},
      {"OUT.kvx", "", output.File("controller.kvx")},
      {"IN.txt", "", examples + "drives.txt"},
      {"OUT", "", output.File("drives.map")},
  };
}

// The command lines a line of a block stands for: the line itself when it has neither options in
// brackets nor placeholders; else the line without its bracketed options and, when it has some,
// the line with all of them, each placeholder replaced by its example value.
std::vector<std::string> Expansions(const std::string& line,
                                    const std::vector<ExampleValue>& values) {
  if (line.find('[') == std::string::npos) {
    const std::vector<std::string> words = Words(line);
    if (std::none_of(words.begin(), words.end(), IsPlaceholder)) return {line};
  }
  std::vector<std::string> lines;
  for (const bool withOptions : {false, true}) {
    std::vector<std::string> words;
    std::string previous;
    int depth = 0;
    bool optional = false;
    for (std::string word : Words(line)) {
      const bool inOptions = depth > 0 || word[0] == '[';
      depth += static_cast<int>(std::count(word.begin(), word.end(), '['));
      depth -= static_cast<int>(std::count(word.begin(), word.end(), ']'));
      word = Unbracketed(word);
      optional |= inOptions;
      const std::string after = previous;
      previous = word;
      if (inOptions && !withOptions) continue;
      if (word.find('|') != std::string::npos) {
        ADD_FAILURE() << "no example for the alternatives " << word << " of: " << line;
        return {};
      }
      if (IsPlaceholder(word)) {
        const auto value = std::find_if(values.begin(), values.end(), [&](const ExampleValue& v) {
          return v.placeholder == word && (v.after.empty() || v.after == after);
        });
        if (value == values.end()) {
          ADD_FAILURE() << "no example value for " << word << " after " << after << " in: " << line;
          return {};
        }
        word = value->value;
      }
      words.push_back(word);
    }
    lines.push_back(Joined(words));
    if (!optional) break;
  }
  return lines;
}

// What each command is to do on the example files: its exit status is 0 (or 1, for check, when
// it finds something), and it prints the given text; with the given input, when it reads one.
struct Outcome {
  const char* command;
  bool mayFind;
  const char* printed;
  std::string input;
};

// One message of the language server's protocol, with its header.
std::string Framed(const std::string& message) {
  return "Content-Length: " + std::to_string(message.size()) + "\r\n\r\n" + message;
}

const Outcome kOutcomes[] = {
    {"ls", false, "_N_MPF_DIR", ""},  // the directory of ROOT, or (ls ID) its child
    {"tree", false, "_N_MPF_DIR", ""},
    {"check", true, "", ""},  // what it reports is not checked here
    {"compile", false, "", ""},
    {"decompile", false, "", ""},
    {"report", false, "", ""},
    {"diff", false, "", ""},  // the example and its binary form: no difference
    {"drive-map make", false, "", ""},
    {"drive-map show", false, "/nckfs", ""},
    {"help", false, "Usage: cncfs", ""},
    // The language server, as an editor starts and stops it: its capabilities, and the exit
    // status 0 after shutdown and exit.
    {"lsp", false, "\"capabilities\"",
     Framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})") +
         Framed(R"({"jsonrpc":"2.0","method":"initialized","params":{}})") +
         Framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})") +
         Framed(R"({"jsonrpc":"2.0","method":"exit"})")},
};

TEST(ReadmeCommandLines, RunOnTheExampleFiles) {
  const TempDir output;
  const std::vector<ExampleValue> values = ExampleValues(output);
  const TempDir bin;
  fs::create_symlink(kTool, bin.File("cncfs"));
  int runs = 0;
  for (const Readme& readme : Readmes()) {
    for (const auto& block : readme.blocks) {
      if (IsSession(block) || IsWindows(block)) continue;  // run by ReadmeHost, under Wine
      for (const std::string& line : block) {
        if (!StartsWith(line, "cncfs ")) continue;
        for (const std::string& command : Expansions(line, values)) {
          SCOPED_TRACE(command + " (in " + readme.dir + ")");
          ++runs;
          const std::vector<std::string> words = Words(command);
          const std::string name = words.at(1) == "drive-map" && words.size() > 2
                                       ? words[1] + " " + words[2]
                                       : words.at(1);
          const auto outcome = std::find_if(std::begin(kOutcomes), std::end(kOutcomes),
                                            [&](const Outcome& o) { return o.command == name; });
          const bool reads = outcome != std::end(kOutcomes) && !outcome->input.empty();
          const ProcessResult run =
              Shell(readme.dir, command, {PathWith(bin.Path())},
                    reads ? output.Write("input-" + name, outcome->input) : "/dev/null");
          const bool mayFind = outcome != std::end(kOutcomes) && outcome->mayFind;
          EXPECT_TRUE(run.status == 0 || (mayFind && run.status == 1))
              << "exit status " << run.status << "\n"
              << run.err;
          if (outcome != std::end(kOutcomes)) {
            EXPECT_NE(run.out.find(outcome->printed), std::string::npos) << run.out;
          }
          if (std::find(words.begin(), words.end(), "--json") != words.end()) {
            EXPECT_TRUE(test::JsonReader(run.out).Document().has_value()) << run.out;
          }
        }
      }
    }
  }
  EXPECT_GT(runs, 0) << "no cncfs command found";
  // What the written files hold: a binary description; the drive map examples/README.md says
  // drives.txt is the table of.
  if (fs::exists(output.File("controller.kvx"))) {
    EXPECT_GT(fs::file_size(output.File("controller.kvx")), 0u);
  }
  if (fs::exists(output.File("drives.map"))) {
    EXPECT_EQ(ReadFile(output.File("drives.map")), ReadFile(kSource + "/examples/drives.map"));
  }
}

// What the README says of the example's binary form, measured: the sizes of the text, of the
// `.kvx` compile writes and of the text decompile gives back, which has none of the comments.
TEST(ReadmeCommandLines, TheExamplesBinaryFormIsAsLargeAsTheReadmeSays) {
  const std::string text = ReadFile(kSource + "/README.md");
  std::smatch sizes, back;
  const auto number = [](const std::ssub_match& digits) {
    std::string plain = digits.str();
    plain.erase(std::remove(plain.begin(), plain.end(), ','), plain.end());
    return std::stoull(plain);
  };
  ASSERT_TRUE(std::regex_search(
      text, sizes,
      std::regex(R"(example's\s+([0-9,]+)\s+bytes\s+of\s+text\s+give\s+a\s+`\.kvx`\s+)"
                 R"(of\s+([0-9,]+)\s+bytes)")))
      << "the README gives no sizes of the example's binary form";
  ASSERT_TRUE(std::regex_search(text, back,
                                std::regex(R"(decompile`\s+of\s+that\s+`\.kvx`\s+)"
                                           R"(gives\s+([0-9,]+)\s+bytes)")))
      << "the README gives no size of the decompiled example";
  const TempDir output;
  const std::string example = kSource + "/examples/controller.xml";
  const std::string kvx = output.File("controller.kvx");
  const std::string decompiled = output.File("controller.xml");
  ASSERT_EQ(
      Shell(kSource, Quoted(kTool) + " compile " + Quoted(example) + " " + Quoted(kvx)).status, 0);
  ASSERT_EQ(
      Shell(kSource, Quoted(kTool) + " decompile " + Quoted(kvx) + " " + Quoted(decompiled)).status,
      0);
  EXPECT_EQ(fs::file_size(example), number(sizes[1]));
  EXPECT_EQ(fs::file_size(kvx), number(sizes[2]));
  EXPECT_EQ(fs::file_size(decompiled), number(back[1]));
  EXPECT_NE(ReadFile(example).find("<!--"), std::string::npos);
  EXPECT_EQ(ReadFile(decompiled).find("<!--"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The bash completion

// The README's commands that load the completion, in a shell that has not loaded bash-completion
// (bash -c reads no start-up file), from the repository's root as the README says; then what Tab
// offers after `cncfs dr`. Without bash-completion's helpers the script cannot complete, as the
// README says.
TEST(ReadmeCompletion, CompletesInAShellThatDidNotLoadBashCompletion) {
  const char kHelpers[] = "/usr/share/bash-completion/bash_completion";
  if (access(kHelpers, R_OK) != 0) GTEST_SKIP() << "no " << kHelpers << " (scripts/setup.sh)";
  const Readme readme = ReadReadme(kSource, "README.md");
  const auto block = std::find_if(readme.blocks.begin(), readme.blocks.end(), IsCompletion);
  ASSERT_NE(block, readme.blocks.end()) << "no block loads the bash completion";
  const std::string tab =
      "\nCOMP_WORDS=(cncfs dr); COMP_CWORD=1; COMP_LINE='cncfs dr'; COMP_POINT=8\n"
      "_cncfs cncfs dr cncfs\n"
      "echo \"${COMPREPLY[*]}\"\n";
  const ProcessResult completed = Shell(kSource, Joined(*block, "\n") + tab);
  EXPECT_EQ(completed.status, 0) << completed.err;
  EXPECT_EQ(completed.out, "drive-map\n") << completed.err;

  std::vector<std::string> withoutHelpers = *block;
  withoutHelpers.erase(std::remove_if(withoutHelpers.begin(), withoutHelpers.end(),
                                      [&](const std::string& line) {
                                        return line.find(kHelpers) != std::string::npos;
                                      }),
                       withoutHelpers.end());
  ASSERT_LT(withoutHelpers.size(), block->size()) << "the block does not load " << kHelpers;
  const ProcessResult alone = Shell(kSource, Joined(withoutHelpers, "\n") + tab);
  EXPECT_EQ(alone.out, "\n");
  EXPECT_NE(alone.err.find("_init_completion: command not found"), std::string::npos) << alone.err;
}

// ---------------------------------------------------------------------------------------------
// Hosts of the library

// What the README's C and Python examples print of examples/controller.xml at the user's level:
// the directory _N_MPF_DIR with its id, text id and path, and its child.
void ExpectHostListing(const ProcessResult& host) {
  EXPECT_EQ(host.status, 0) << host.err;
  const std::regex directory(
      R"((^|\n)\{1A2B0001-0000-4000-8000-000000000001\} \S+ /nckfs/_N_MPF_DIR\n)");
  EXPECT_TRUE(std::regex_search(host.out, directory)) << host.out;
  EXPECT_NE(host.out.find(" /nckfs/_N_MPF_DIR/MAIN._N_MPF_DIR\n"), std::string::npos) << host.out;
}

std::string Fence(const Readme& readme, const std::string& language) {
  for (const auto& [name, code] : readme.fences) {
    if (name == language) return code;
  }
  ADD_FAILURE() << "no " << language << " example found";
  return "";
}

// "Building a host against an installed library, from any directory": this build installed with
// the README's `cmake --install` into a fresh prefix, the README's C example as host.c in a fresh
// directory, and there the commands of the block with PREFIX that prefix. The CMake project is the
// one the block's comment describes. Both hosts run from yet another directory, with the installed
// example as their argument, and there also with a relative path that leads nowhere from it, which
// the example names in its message.
TEST(ReadmeHost, BuildsFromAnyDirectoryAgainstTheInstalledLibrary) {
  const Readme readme = ReadReadme(kSource, "README.md");
  const TempDir work;
  const std::string prefix = work.File("prefix");
  const auto install =
      std::find_if(readme.spans.begin(), readme.spans.end(),
                   [](const std::string& s) { return StartsWith(s, "cmake --install "); });
  ASSERT_NE(install, readme.spans.end()) << "no cmake --install command found";
  const ProcessResult installed =
      Shell(kSource,
            ReplaceWord(ReplaceWord(*install, "build/default", CNCFS_BUILD_DIR), "PREFIX", prefix));
  ASSERT_EQ(installed.status, 0) << *install << "\n" << installed.err;

  // The host's directory: the README's C example and the CMake project the block describes.
  const TempDir host;
  host.Write("host.c", Fence(readme, "c"));
  host.Write("CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\n"
             "project(host LANGUAGES C)\n"
             "find_package(cncfs CONFIG REQUIRED)\n"
             "add_executable(host host.c)\n"
             "target_link_libraries(host PRIVATE cncfs::cncfs)\n");
  int sessions = 0;
  for (const auto& block : readme.blocks) {
    if (!IsSession(block)) continue;
    ++sessions;
    const std::string commands = ReplaceWord(Joined(block, "\n"), "PREFIX", prefix);
    SCOPED_TRACE(commands);
    const ProcessResult session = Shell(host.Path(), "set -e\n" + commands);
    EXPECT_EQ(session.status, 0) << session.out << session.err;
  }
  ASSERT_GT(sessions, 0) << "no block of commands that build a host found";
  const ProcessResult built = Shell(host.Path(), "cmake --build build");
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  const TempDir elsewhere;
  for (const std::string& program : {host.File("host"), host.File("build/host")}) {
    SCOPED_TRACE(program);
    ExpectHostListing(
        Shell(elsewhere.Path(),
              Quoted(program) + " " + Quoted(prefix + "/share/doc/cncfs/examples/controller.xml")));
    const ProcessResult missing =
        Shell(elsewhere.Path(), Quoted(program) + " examples/controller.xml");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("examples/controller.xml"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("working directory"), std::string::npos) << missing.err;
  }
}

// The README's commands that install the Python package into a virtual environment, as one shell
// session in a copy of the sources, offline (PIP_NO_INDEX), with python3 the interpreter the tests
// use: they leave no file in the sources but the environment, whose Python then runs the README's
// example with this build's library.
TEST(ReadmeHost, PythonPackageInstallsIntoAVirtualEnvironment) {
  const char* named = std::getenv("PYTHON");
  const std::string python = named != nullptr ? named : "/usr/bin/python3";
  const ProcessResult ready =
      Shell(kSource, Quoted(python) + " -c 'import ensurepip, setuptools, venv, wheel'");
  if (ready.status != 0) {
    GTEST_SKIP() << python << " lacks venv, setuptools or wheel (scripts/setup.sh python)";
  }
  const Readme readme = ReadReadme(kSource, "README.md");
  const auto block = std::find_if(readme.blocks.begin(), readme.blocks.end(), IsPythonInstall);
  ASSERT_NE(block, readme.blocks.end()) << "no block installs the Python package";
  const TempDir work;
  const std::string tree = CopyOfSources(work);
  fs::create_directories(work.File("bin"));
  fs::create_symlink(python, work.File("bin/python3"));
  const std::set<std::string> before = FilesBelow(tree, ".venv");
  const std::string commands = Joined(*block, "\n");
  SCOPED_TRACE(commands);
  const ProcessResult installed =
      Shell(tree, "set -e\n" + commands, {PathWith(work.File("bin")), "PIP_NO_INDEX=1"});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  EXPECT_EQ(FilesBelow(tree, ".venv"), before) << "the install left files in the sources";
  ASSERT_TRUE(fs::exists(tree + "/.venv/bin/python"));

  const std::string example = work.Write("example.py", Fence(readme, "python"));
  ExpectHostListing(Shell(tree, Quoted(tree + "/.venv/bin/python") + " " + Quoted(example),
                          {"CNCFS_LIBRARY=" CNCFS_LIBRARY_PATH, "PYTHONDONTWRITEBYTECODE=1"}));
}

// The Python example, with the package from its sources (it is pure Python: pip installs the same
// files) and this build's library, from the repository's root, where its paths lead.
TEST(ReadmeHost, PythonExampleRuns) {
  const char* named = std::getenv("PYTHON");
  const std::string python = named != nullptr ? named : "/usr/bin/python3";
  if (access(python.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << python;
  const TempDir work;
  const std::string example =
      work.Write("example.py", Fence(ReadReadme(kSource, "README.md"), "python"));
  ExpectHostListing(
      Shell(kSource, Quoted(python) + " " + Quoted(example),
            {"CNCFS_LIBRARY=" CNCFS_LIBRARY_PATH, "PYTHONPATH=" + kSource + "/bindings/python/src",
             "PYTHONDONTWRITEBYTECODE=1"}));
}

}  // namespace
}  // namespace cncfs
