/*
 * Writes JSON to a stream as the calls come, keeping no document in memory. A stack of open
 * objects and arrays, and a flag for a key that waits for its value, decide in BeforeValue which
 * separator goes out first. Begin and End calls must pair up, since the End calls take the top
 * level off unchecked.
 */
#include "JsonWriter.h"

namespace cncfs::tool {

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (1 to 4), or 0 when the bytes there
// begin none; *bad is then the length of the longest start of one there (at least 1), which
// becomes one replacement character.
std::size_t SequenceAt(const std::string& text, std::size_t at, std::size_t* bad) {
  // Past the end this gives 0, which no continuation range admits, so a sequence cut short fails
  // like a malformed one.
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
    // For E2 82 41 the second byte passes and the third does not: *bad is 2, and the 41 is read
    // again as the letter A.
    if (i == 1 ? next < low || next > high : next < 0x80 || next > 0xBF) return 0;
    *bad = i + 1;
  }
  return length;
}

}  // namespace

std::string JsonString(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    // Plain char may be signed, so the range tests need the unsigned value.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      std::size_t bad = 0;
      const std::size_t length = SequenceAt(text, at, &bad);
      if (length != 0) {
        out.append(text, at, length);
        at += length;
      } else {
        out += "\xEF\xBF\xBD";  // U+FFFD, the replacement character
        at += bad;
      }
      continue;
    }
    ++at;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

void JsonWriter::BeforeValue() {
  // The comma, if one was due, went out before the key, so its value takes none.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  // In an array 1 and 2 come out as "[", "1,", "2" and "]" on four lines; object members stay on
  // one line.
  if (!level.empty) out_ << ',';
  if (level.array) out_ << '\n';
  level.empty = false;
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_ << '{';
  levels_.push_back({false, true});
}

void JsonWriter::EndObject() {
  levels_.pop_back();
  out_ << '}';
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_ << '[';
  levels_.push_back({true, true});
}

void JsonWriter::EndArray() {
  // Read before the level is popped; an array without values stays "[]".
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) out_ << '\n';
  out_ << ']';
}

void JsonWriter::Key(const std::string& name) {
  BeforeValue();
  out_ << JsonString(name) << ':';
  afterKey_ = true;
}

void JsonWriter::String(const std::string& text) {
  BeforeValue();
  out_ << JsonString(text);
}

void JsonWriter::Number(int64_t value) {
  BeforeValue();
  out_ << value;
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ << (value ? "true" : "false");
}

void JsonWriter::Finish() {
  out_ << '\n';
}

}  // namespace cncfs::tool
