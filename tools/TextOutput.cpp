/*
 * Writes the tool's messages to standard error under one prefix and prepares text for display.
 * Reporting a failure hands back the status passed in, so a command can report and leave in one
 * return statement. Quoting goes through the escaping, so a line break in a file name cannot split
 * a message.
 */
#include "TextOutput.h"

#include <cstring>
#include <iostream>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <langinfo.h>
#  include <locale.h>
#endif

namespace cncfs::tool {

int Fail(int status, const std::string& message) {
  std::cerr << "cncfs: " << message << '\n';
  return status;
}

int UsageError(const std::string& message) {
  return Fail(kExitUsage, message + " (see 'cncfs --help')");
}

void Warn(const std::string& message) {
  std::cerr << "cncfs: warning: " << message << '\n';
}

std::string Printable(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the range test below.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      // The high four bits come first: byte 0x1B gives \x1b.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::string Quoted(const std::string& text) {
  return "'" + Printable(text) + "'";
}

std::size_t DisplayWidth(const std::string& text) {
  std::size_t width = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The two bytes C3 A9 of "é" count once, for C3.
    if (byte < 0x80 || byte >= 0xC0) ++width;  // not a continuation byte
  }
  return width;
}

std::string SystemMessage(int error) {
  return std::strerror(error);
}

bool OutputTakesUtf8() {
#ifdef _WIN32
  return GetConsoleOutputCP() == CP_UTF8;
#else
  // The user's locale is looked at without making it the program's.
  const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return false;
  const char* codeset = nl_langinfo_l(CODESET, user);
  const bool utf8 = codeset != nullptr &&
                    (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  // The codeset string may belong to the locale, so it is compared before this.
  freelocale(user);
  return utf8;
#endif
}

}  // namespace cncfs::tool
