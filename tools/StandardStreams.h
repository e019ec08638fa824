// What the commands need of standard input and output beyond the C library: binary mode, which
// only Windows distinguishes, and whether standard input is a terminal.
#pragma once

namespace cncfs::tool {

// Standard input reads its bytes as they are: a description's line ends count in its columns.
void SetBinaryStandardInput();
// Standard output writes its bytes as they are: a binary description has bytes of every value.
void SetBinaryStandardOutput();
// Whether standard input is a terminal, where a command would wait for someone to type a file.
bool StandardInputIsTerminal();

}  // namespace cncfs::tool
