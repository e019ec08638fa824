// A file written in full before it takes the place of the one it replaces: the writer fills a
// temporary file in the same directory, and Commit renames it over the target, so that a failed
// or cut-short write leaves the target as it was. The target "-" is standard output: the
// temporary file is then in the system's temporary directory, and Commit copies it out.
#pragma once

#include <string>

namespace cncfs::tool {

// The target that stands for standard output.
constexpr const char kStandardOutput[] = "-";

class OutputFile {
 public:
  explicit OutputFile(const std::string& target);
  // Removes the temporary file unless it was renamed to the target.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Where the writer writes.
  const std::string& TemporaryPath() const { return temporary_; }
  // Creates the temporary file, empty, before the writer opens it, which tells why it cannot be
  // created when it cannot: the library's writers only say that it could not be opened. False
  // with *error set to the message: the target is a directory, its folder does not exist, or the
  // system's reason.
  bool Create(std::string* error);
  // Moves the temporary file to the target, or copies it to standard output. False with *error
  // set to the message when that fails.
  bool Commit(std::string* error);

 private:
  std::string target_;
  std::string temporary_;
  bool committed_ = false;
};

// Writes bytes as the whole content of target ("-": standard output), through an OutputFile, so
// that a failed write leaves target as it was. kExitOk, or the failure printed and kExitProblem.
int WriteWholeFile(const std::string& target, const std::string& bytes);

// Whether a and b name the same existing file; never for "-", standard output.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace cncfs::tool
