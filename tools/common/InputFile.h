// Reading the input files of the commands that look at their bytes themselves: whole files,
// standard input and its temporary copy, and what the first bytes of a description say of its
// form, which the library chooses by the name alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cncfs::tool {

// Appends the file at path, or its first limit bytes, to *bytes. False with *error set to a
// message that gives the file as name when it is a directory or cannot be opened or read.
bool ReadWholeFile(const std::string& path, const std::string& name, std::string* bytes,
                   std::string* error, std::size_t limit = static_cast<std::size_t>(-1));

// Appends everything standard input holds to *bytes, in binary mode. False with *error set when it
// cannot be read.
bool ReadStandardInput(std::string* bytes, std::string* error);

// The name messages give standard input.
constexpr const char kStandardInputName[] = "<stdin>";

// Bytes written to a new temporary file, for the library and the readers, which open paths and
// choose a description's form by its name; the file is removed when this goes away.
class TemporaryCopy {
 public:
  TemporaryCopy() = default;
  ~TemporaryCopy();
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;

  // Writes bytes to a file in the system's temporary directory whose name ends in ending. False
  // with *error set when it cannot.
  bool Write(const std::string& bytes, const std::string& ending, std::string* error);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The name ending that makes the library read bytes as they are meant: ".kvx" when they begin
// with an intact frame, as the binary form does and no text does; ".xml" otherwise.
const char* DescriptionEnding(const std::string& bytes);

// What is wrong with a description whose first bytes do not fit the form its name gives it
// (binary: the name ends in .kvx), said after the file's name: "looks like XML text: name it
// .xml"; empty when they fit. A UTF-8 byte-order mark counts: the library reads it as bytes that
// begin no element, and loads nothing.
std::string FormMismatch(const std::string& bytes, bool binary);

// The 32-bit integer stored least significant byte first at bytes[at], as the library's file
// forms store them; the four bytes must be there.
uint32_t ReadLittleEndian(const std::string& bytes, std::size_t at);

}  // namespace cncfs::tool
