// What the commands share for their output: the exit statuses, one-line messages on standard
// error, and texts made safe to show on one terminal line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cncfs::tool {

// Exit statuses: done; a problem found (a missing file, a syntax error, findings of a check, a
// failed load); the command line was wrong.
constexpr int kExitOk = 0;
constexpr int kExitProblem = 1;
constexpr int kExitUsage = 2;

// Prints "cncfs: message" on standard error and returns status.
int Fail(int status, const std::string& message);
// A usage error of command ("ls", "drive-map make"; empty for none) on one line, with where its
// help is found: "cncfs ls: message. See 'cncfs ls --help'."; returns kExitUsage.
int UsageError(const std::string& command, const std::string& message);
// Prints "cncfs: warning: message" on standard error.
void Warn(const std::string& message);

// The text with every control byte written as \n, \r, \t or \xNN, so that it stays on one line.
// Other bytes, those from 0x80 up included, are kept.
std::string Printable(std::string_view text);
// Printable(text) between apostrophes.
std::string Quoted(std::string_view text);
// text with every byte run that is no UTF-8 sequence replaced by U+FFFD.
std::string WellFormedUtf8(std::string_view text);
// The length of the well-formed UTF-8 sequence at text[at] (1 to 4; 1 for an ASCII byte), or 0
// when the bytes there begin none: overlong forms, surrogates and code points above U+10FFFF
// included.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);
// The columns text takes on a terminal, counting each UTF-8 sequence once.
std::size_t DisplayWidth(std::string_view text);

// Whether the terminal or file the output goes to takes UTF-8: the character set of the user's
// locale (LC_ALL, LC_CTYPE, LANG) on POSIX systems, the console's output code page on Windows.
bool OutputTakesUtf8();

// The message of the C library for errno value error.
std::string SystemMessage(int error);

}  // namespace cncfs::tool
