// Reading a whole input file for the commands that look at its bytes themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cncfs::tool {

// Appends the whole file at path to *bytes. False with *reason set when it is a directory or
// cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* reason);

// Appends everything standard input holds to *bytes, in binary mode. False with *reason set when
// it cannot be read.
bool ReadStandardInput(std::string* bytes, std::string* reason);

// The 32-bit integer stored least significant byte first at bytes[at], as the library's file
// forms store them; the four bytes must be there.
uint32_t ReadLittleEndian(const std::string& bytes, std::size_t at);

}  // namespace cncfs::tool
