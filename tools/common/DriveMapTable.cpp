#include "common/DriveMapTable.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include "CheckedOutputStream.h"
#include "DriveMap.h"
#include "FileStream.h"
#include "ResultCode.h"
#include "SharedString.h"
#include "StringMap.h"
#include "common/BinaryCheck.h"
#include "common/InputFile.h"
#include "common/OutputFile.h"
#include "common/TextOutput.h"

namespace cncfs::tool {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Whether bytes have the shape of a map's stream form: a capacity and a count, then for each
// entry a key and a value record (a capacity, a length n, then n bytes ending in the only NUL).
// The library reads any file without looking; this tells a drive-map file from another file
// before its entries are shown. False with *problem set; *trailing gets the bytes after the last
// entry, which the library never reads.
bool HasMapShape(const std::string& bytes, std::string* problem, std::size_t* trailing) {
  *trailing = 0;
  // The library reads an empty file as a map without entries, which drive-map make never writes:
  // an empty file is a file cut short, or one made by mistake.
  if (bytes.empty()) {
    *problem = "it is empty";
    return false;
  }
  if (bytes.size() < 8) {
    *problem = "it is shorter than the 8 bytes that begin a map";
    return false;
  }
  const uint32_t count = ReadLittleEndian(bytes, 4);
  std::size_t at = 8;
  for (uint64_t record = 0; record < 2ull * count; ++record) {
    // Named only for a message: a large map has millions of records.
    const auto which = [record] {
      return "the " + std::string(record % 2 == 0 ? "key" : "value") + " of entry " +
             std::to_string(record / 2 + 1);
    };
    if (bytes.size() - at < 8) {
      *problem = "the file ends before " + which() + " of " + std::to_string(count);
      return false;
    }
    const uint32_t length = ReadLittleEndian(bytes, at + 4);
    at += 8;
    if (length == 0 || length > bytes.size() - at) {
      *problem = which() + " has a length that does not fit the file";
      return false;
    }
    if (bytes.find('\0', at) != at + length - 1) {
      *problem = which() + " does not end with its only NUL byte";
      return false;
    }
    at += length;
  }
  *trailing = bytes.size() - at;
  return true;
}

// Whether bytes are a drive-map table rather than a drive-map file: text without NUL bytes whose
// first line that is neither blank nor a comment holds a key and a value.
bool IsTable(const std::string& bytes) {
  if (bytes.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    start = end + 1;
    std::size_t key = 0;
    while (key < line.size() && IsBlank(line[key])) ++key;
    if (key == line.size() || line[key] == '#') continue;
    std::size_t blank = key;
    while (blank < line.size() && !IsBlank(line[blank])) ++blank;
    std::size_t value = blank;
    while (value < line.size() && IsBlank(line[value])) ++value;
    return blank < line.size() && value < line.size();
  }
  return false;
}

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

void ParseDriveMapTable(const std::string& text, std::vector<TableEntry>* entries,
                        std::vector<TableProblem>* problems) {
  std::map<std::string, int> firstLine;
  std::size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();

    std::size_t keyStart = 0;
    while (keyStart < line.size() && IsBlank(line[keyStart])) ++keyStart;
    if (keyStart == line.size() || line[keyStart] == '#') continue;
    if (line.find('\0') != std::string::npos) {
      problems->push_back({number, true, "a NUL byte, which no key or value can hold"});
      continue;
    }
    std::size_t keyEnd = keyStart;
    while (keyEnd < line.size() && !IsBlank(line[keyEnd])) ++keyEnd;
    std::size_t valueStart = keyEnd;
    while (valueStart < line.size() && IsBlank(line[valueStart])) ++valueStart;
    std::size_t valueEnd = line.size();
    while (valueEnd > valueStart && IsBlank(line[valueEnd - 1])) --valueEnd;
    const std::string key = line.substr(keyStart, keyEnd - keyStart);
    const std::string value = line.substr(valueStart, valueEnd - valueStart);
    if (value.empty()) {
      problems->push_back({number, true, "the key " + Quoted(key) + " has no value"});
      continue;
    }
    const auto [first, added] = firstLine.emplace(key, number);
    if (!added) {
      problems->push_back({number, true,
                           "the key " + Quoted(key) + " is given again (first on line " +
                               std::to_string(first->second) +
                               "); the library only ever finds the first"});
      continue;
    }
    // Drive keys are the first two characters of a path, lowered before they are looked up.
    if (key.size() == 2 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[1] >= 'A' && key[1] <= 'Z'))) {
      problems->push_back({number, false,
                           "the drive key " + Quoted(key) +
                               " is never found: the library looks drive keys up in lower case"});
    }
    entries->push_back({key, value, number});
  }
}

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

bool CheckDriveMapFile(const FileArgument& file, int* status) {
  std::string bytes;
  std::string error;
  // A file that cannot be opened is named as the drive-map file: ls and diff name two files.
  std::error_code ignored;
  if (file.name != kStandardInputName && !std::filesystem::is_directory(file.path, ignored)) {
    std::FILE* stream = std::fopen(file.path.c_str(), "rb");
    if (stream == nullptr) {
      *status = Fail(kExitProblem, "cannot open the drive-map file " + Quoted(file.name) + ": " +
                                       SystemMessage(errno));
      return false;
    }
    std::fclose(stream);
  }
  if (!ReadWholeFile(file.path, file.name, &bytes, &error)) {
    *status = Fail(kExitProblem, error);
    return false;
  }
  if (file.path.size() > static_cast<std::size_t>(FileStream::kMaxPath)) {
    *status = Fail(kExitProblem, "the library cannot open " + Quoted(file.name) +
                                     ": its path is longer than " +
                                     std::to_string(FileStream::kMaxPath) + " characters");
    return false;
  }
  std::string problem;
  std::size_t trailing = 0;
  if (!HasMapShape(bytes, &problem, &trailing)) {
    // The table the file is made from is the file most often given in its place.
    const std::string operand = file.name == kStandardInputName ? "-" : file.name;
    *status = Fail(kExitProblem,
                   Quoted(file.name) + " is not a drive-map file: " +
                       (IsTable(bytes) ? "it is a drive-map table; turn it into a drive-map file "
                                         "with cncfs drive-map make " +
                                             Quoted(operand) + " OUT"
                                       : problem));
    return false;
  }
  if (trailing > 0) {
    Warn(Quoted(file.name) + " has " + std::to_string(trailing) +
         " bytes after its last entry, which the library does not read");
  }
  return true;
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
