#include "common/DriveMapTable.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>

#include "FileStream.h"
#include "common/InputFile.h"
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

std::string DriveMapFileProblem(const FileArgument& file, std::string* warning) {
  std::string bytes;
  std::string error;
  // A file that cannot be opened is named as the drive-map file: ls and diff name two files.
  std::error_code ignored;
  if (file.name != kStandardInputName && !std::filesystem::is_directory(file.path, ignored)) {
    std::FILE* stream = std::fopen(file.path.c_str(), "rb");
    if (stream == nullptr) {
      return "cannot open the drive-map file " + Quoted(file.name) + ": " + SystemMessage(errno);
    }
    std::fclose(stream);
  }
  if (!ReadWholeFile(file.path, file.name, &bytes, &error)) return error;
  if (file.path.size() > static_cast<std::size_t>(FileStream::kMaxPath)) {
    return "the library cannot open " + Quoted(file.name) + ": its path is longer than " +
           std::to_string(FileStream::kMaxPath) + " characters";
  }
  std::string problem;
  std::size_t trailing = 0;
  if (!HasMapShape(bytes, &problem, &trailing)) {
    // The table the file is made from is the file most often given in its place.
    const std::string operand = file.name == kStandardInputName ? "-" : file.name;
    return Quoted(file.name) + " is not a drive-map file: " +
           (IsTable(bytes) ? "it is a drive-map table; turn it into a drive-map file "
                             "with cncfs drive-map make " +
                                 Quoted(operand) + " OUT"
                           : problem);
  }
  if (trailing > 0 && warning != nullptr) {
    *warning = Quoted(file.name) + " has " + std::to_string(trailing) +
               " bytes after its last entry, which the library does not read";
  }
  return "";
}

bool CheckDriveMapFile(const FileArgument& file, int* status) {
  std::string warning;
  const std::string problem = DriveMapFileProblem(file, &warning);
  if (!problem.empty()) {
    *status = Fail(kExitProblem, problem);
    return false;
  }
  if (!warning.empty()) Warn(warning);
  return true;
}

}  // namespace cncfs::tool
