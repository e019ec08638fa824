// What the commands need of the system beyond the C library: binary mode for standard input and
// output, which only Windows distinguishes, whether standard input is a terminal, and files
// created new, for temporary copies in a directory others may write to.
#pragma once

#include <cstdio>
#include <string>

namespace cncfs::tool {

// Standard input reads its bytes as they are: a description's line ends count in its columns.
void SetBinaryStandardInput();
// Standard output writes its bytes as they are: a binary description has bytes of every value.
void SetBinaryStandardOutput();
// Whether standard input is a terminal, where a command would wait for someone to type a file.
bool StandardInputIsTerminal();
// Creates the file at path, which must not exist yet (not even as a link), readable and writable
// by the user alone, and opens it for writing in binary mode; null when it cannot, with errno set.
std::FILE* CreateNewFile(const std::string& path);

}  // namespace cncfs::tool
