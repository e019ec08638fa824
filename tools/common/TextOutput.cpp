#include "common/TextOutput.h"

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

int UsageError(const std::string& command, const std::string& message) {
  const std::string help = command.empty() ? "cncfs --help" : "cncfs " + command + " --help";
  const bool ended = !message.empty() && (message.back() == '?' || message.back() == '.');
  std::cerr << (command.empty() ? "cncfs: " : "cncfs " + command + ": ") << message
            << (ended ? " " : ". ") << "See '" << help << "'.\n";
  return kExitUsage;
}

void Warn(const std::string& message) {
  std::cerr << "cncfs: warning: " << message << '\n';
}

std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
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
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::string Quoted(std::string_view text) {
  return "'" + Printable(text) + "'";
}

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (1 to 4), or 0 when the bytes there
// begin none; *bad is then the length of the longest start of one there (at least 1), which
// becomes one replacement character.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, std::size_t* bad) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
  };
  const unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned low = 0x80;  // the range of the second byte, which is narrower after some leads
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  }
  *bad = 1;
  if (length == 0) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned next = byte(i);
    if (i == 1 ? next < low || next > high : next < 0x80 || next > 0xBF) return 0;
    *bad = i + 1;
  }
  return length;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  std::size_t bad = 0;
  return Utf8SequenceAt(text, at, &bad);
}

std::string WellFormedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t bad = 0;
    const std::size_t length = Utf8SequenceAt(text, at, &bad);
    if (length != 0) {
      out.append(text, at, length);
      at += length;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD, the replacement character
      at += bad;
    }
  }
  return out;
}

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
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
  freelocale(user);
  return utf8;
#endif
}

}  // namespace cncfs::tool
