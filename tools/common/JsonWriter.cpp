/*
 * Writes JSON to a stream piece by piece, without building a document first. A stack of open
 * levels and the afterKey_ flag let BeforeValue decide which separator comes before the next item.
 * Callers must give a Key before each value in an object and close every level they open, as
 * nothing here checks the order.
 */
#include "common/JsonWriter.h"

#include "common/TextOutput.h"

namespace cncfs::tool {

std::string JsonString(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // Most texts are printable ASCII without quotes or backslashes: those go out as they are.
  bool plain = true;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out.append(text);
    out += '"';
    return out;
  }
  // Bytes from 0x80 up are whole UTF-8 characters once the malformed runs are replaced.
  for (const char c : WellFormedUtf8(text)) {
    const auto byte = static_cast<unsigned char>(c);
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

// A key takes the comma and then sets afterKey_, so its value follows the colon directly. Array
// elements each start on a new line, while an object's members stay on one.
void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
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
  // Needs an open level: pop_back on an empty vector is undefined.
  levels_.pop_back();
  out_ << '}';
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_ << '[';
  levels_.push_back({true, true});
}

void JsonWriter::EndArray() {
  // Read before the level is popped; an array without elements stays "[]" on one line.
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) out_ << '\n';
  out_ << ']';
}

void JsonWriter::Key(std::string_view name) {
  BeforeValue();
  out_ << JsonString(name) << ':';
  afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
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

// Ends the text with a newline but closes no open level.
void JsonWriter::Finish() {
  out_ << '\n';
}

}  // namespace cncfs::tool
