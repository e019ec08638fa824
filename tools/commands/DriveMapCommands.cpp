#include "commands/DriveMapCommands.h"

#include <iostream>
#include <map>
#include <vector>

#include "CheckedOutputStream.h"
#include "DriveMap.h"
#include "FileStream.h"
#include "SharedString.h"
#include "StringMap.h"
#include "common/BinaryCheck.h"
#include "common/DriveMapTable.h"
#include "common/InputFile.h"
#include "common/OutputFile.h"
#include "common/TextOutput.h"

namespace cncfs::tool {

namespace {

// Whether bytes are a description, which a drive-map file must not overwrite: text whose first
// byte after blanks is '<', or the binary form.
bool IsDescription(const std::string& bytes) {
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  return (first != std::string::npos && bytes[first] == '<') || HasIntactFirstFrame(bytes);
}

// A value as a table line shows it: tabs stay, so that the line reads back as the same value.
std::string TableText(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t tab = text.find('\t'); tab != std::string::npos; tab = text.find('\t', start)) {
    out += Printable(text.substr(start, tab - start)) + '\t';
    start = tab + 1;
  }
  return out + Printable(text.substr(start));
}

}  // namespace

int RunDriveMapMake(const FileArgument& input, const std::string& output) {
  std::string text;
  std::string error;
  if (!ReadWholeFile(input.path, input.name, &text, &error)) return Fail(kExitProblem, error);
  std::vector<TableEntry> entries;
  std::vector<TableProblem> problems;
  ParseDriveMapTable(text, &entries, &problems);
  bool failed = false;
  for (const TableProblem& problem : problems) {
    std::cerr << Printable(input.name) << ':' << problem.line << ": "
              << (problem.error ? "error: " : "warning: ") << problem.message << '\n';
    failed = failed || problem.error;
  }
  if (failed) return Fail(kExitProblem, "nothing written to " + Quoted(output));
  if (SameFile(input.path, output)) {
    return Fail(kExitProblem, Quoted(output) + " is the input file itself; nothing written");
  }
  // A description and its drive map lie side by side, and their names are easily swapped.
  std::string existing;
  std::string ignored;
  if (output != kStandardOutput && ReadWholeFile(output, output, &existing, &ignored, 4096) &&
      IsDescription(existing)) {
    return Fail(kExitProblem, Quoted(output) +
                                  " holds a description, which drive-map make does not overwrite; "
                                  "nothing written");
  }

  StringMap map;
  for (const TableEntry& entry : entries) {
    if (!map.Insert(SharedString(entry.key.c_str()), SharedString(entry.value.c_str()))) {
      return Fail(kExitProblem, "out of memory while making the map");
    }
  }
  OutputFile file(output);
  std::string reason;
  if (!file.Create(&reason)) return Fail(kExitProblem, reason);
  {
    FileStream stream(file.TemporaryPath().c_str(), 0, 1);
    if (!stream.IsOpen()) {
      return Fail(kExitProblem, "cannot create a file next to " + Quoted(output));
    }
    CheckedOutputStream checked(stream);
    map.Save(checked);
    if (checked.Failed()) return Fail(kExitProblem, "writing " + Quoted(output) + " failed");
  }
  if (!file.Commit(&reason)) return Fail(kExitProblem, reason);
  return kExitOk;
}

int RunDriveMapShow(const FileArgument& file) {
  const std::string& path = file.path;
  int status = kExitOk;
  if (!CheckDriveMapFile(file, &status)) return status;
  // The entries as the library loads them, with the library's own reader (one read of the file).
  StringMap map;
  {
    FileStream stream(path.c_str(), 1, 0);
    if (!stream.IsOpen()) return Fail(kExitProblem, "the library cannot open " + Quoted(file.name));
  }
  // A map cut short by memory running out would be shown as if it were whole.
  if (FillDriveMap(&map, path.c_str()) != 0) {
    return Fail(kExitProblem, "out of memory while reading " + Quoted(file.name));
  }
  const StringMap& entries = map;
  std::map<std::string, uint32_t> firstIndex;
  for (uint32_t i = 0; i < entries.Count(); ++i) {
    const std::string key = entries.KeyAt(i).CStr();
    std::cout << Printable(key) << '\t' << TableText(entries.ValueAt(i).CStr()) << '\n';
    const auto [first, added] = firstIndex.emplace(key, i);
    if (!added) {
      Warn("the key " + Quoted(key) + " of entry " + std::to_string(i + 1) + " is that of entry " +
           std::to_string(first->second + 1) + "; the library only ever finds the first");
    }
  }
  return kExitOk;
}

}  // namespace cncfs::tool
