#include "lsp/MessageParser.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "common/TextOutput.h"

namespace cncfs::tool::lsp {

namespace {

using Json = nlohmann::json;

// A string value taken out of the bytes before parsing, and which of the bytes' string tokens
// (keys and values, counted from 0 in their order) it was.
struct TakenString {
  std::size_t token;
  std::string value;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at text[at]; -1 when they are not.
long Hex4(const std::string& text, std::size_t at, std::size_t end) {
  if (end - at < 4) return -1;
  long value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int digit = HexDigit(text[at + i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

void AppendUtf8(std::string* out, uint32_t code) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes the string token whose content is text[begin, end) (between its quotes) into *out;
// false for anything a JSON string may not hold, which is then left to the parser to report.
bool DecodeString(const std::string& text, std::size_t begin, std::size_t end, std::string* out) {
  out->reserve(end - begin);
  for (std::size_t at = begin; at < end;) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x20) return false;
    if (c >= 0x80) {
      const std::size_t length = Utf8SequenceLength(text, at);
      if (length == 0) return false;
      out->append(text, at, length);
      at += length;
      continue;
    }
    if (c != '\\') {
      // A run of plain bytes at once.
      std::size_t run = at + 1;
      while (run < end) {
        const unsigned char r = static_cast<unsigned char>(text[run]);
        if (r < 0x20 || r >= 0x80 || r == '\\') break;
        ++run;
      }
      out->append(text, at, run - at);
      at = run;
      continue;
    }
    if (at + 1 >= end) return false;
    const char escape = text[at + 1];
    at += 2;
    switch (escape) {
      case '"':
        *out += '"';
        break;
      case '\\':
        *out += '\\';
        break;
      case '/':
        *out += '/';
        break;
      case 'b':
        *out += '\b';
        break;
      case 'f':
        *out += '\f';
        break;
      case 'n':
        *out += '\n';
        break;
      case 'r':
        *out += '\r';
        break;
      case 't':
        *out += '\t';
        break;
      case 'u': {
        long code = Hex4(text, at, end);
        if (code < 0) return false;
        at += 4;
        if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate alone
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (end - at < 6 || text[at] != '\\' || text[at + 1] != 'u') return false;
          const long low = Hex4(text, at + 2, end);
          if (low < 0xDC00 || low > 0xDFFF) return false;
          at += 6;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, static_cast<uint32_t>(code));
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// Takes the long string values out of body, each left as an empty string token in its place.
std::vector<TakenString> TakeLongStrings(std::string* body, std::size_t longString) {
  std::vector<TakenString> taken;
  std::string& text = *body;
  std::size_t token = 0;
  std::size_t write = 0;  // the bytes kept are compacted to the front as the scan goes
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != '"') {
      text[write++] = text[at++];
      continue;
    }
    // A string token: its end is the next quote no backslash escapes.
    std::size_t end = at + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    if (end >= text.size()) {  // never closed: left to the parser
      while (at < text.size()) text[write++] = text[at++];
      break;
    }
    std::size_t next = end + 1;
    while (next < text.size() &&
           (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r')) {
      ++next;
    }
    const bool key = next < text.size() && text[next] == ':';
    std::string value;
    if (!key && end - at - 1 >= longString && DecodeString(text, at + 1, end, &value)) {
      taken.push_back({token, std::move(value)});
      text[write++] = '"';
      text[write++] = '"';
    } else {
      for (std::size_t i = at; i <= end; ++i) text[write++] = text[i];
    }
    at = end + 1;
    ++token;
  }
  text.resize(write);
  if (!taken.empty()) text.shrink_to_fit();
  return taken;
}

// Builds the document from the parser's events as the library's own builder does, but moves each
// string out of the parser instead of copying it, and puts the strings taken out before in their
// places. Iterative, as the parser is, at any depth.
class MessageBuilder {
 public:
  MessageBuilder(Json* root, std::vector<TakenString>* taken) : root_(root), taken_(taken) {}

  bool null() { return Add(nullptr); }
  bool boolean(bool value) { return Add(value); }
  bool number_integer(Json::number_integer_t value) { return Add(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return Add(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return Add(value); }
  bool string(std::string& value) {
    if (next_ < taken_->size() && (*taken_)[next_].token == tokens_) {
      value = std::move((*taken_)[next_++].value);
    }
    ++tokens_;
    return Add(std::move(value));
  }
  bool binary(Json::binary_t& value) { return Add(Json::binary(std::move(value))); }
  bool start_object(std::size_t) {
    open_.push_back(Place(Json::object()));
    return true;
  }
  bool key(std::string& name) {
    ++tokens_;
    member_ = &(*open_.back())[std::move(name)];
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(Place(Json::array()));
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  const std::string& Error() const { return error_; }

 private:
  template <typename Value>
  bool Add(Value&& value) {
    Place(Json(std::forward<Value>(value)));
    return true;
  }
  // Puts value where the document's next value goes; where it is.
  Json* Place(Json&& value) {
    if (open_.empty()) {
      *root_ = std::move(value);
      return root_;
    }
    Json* container = open_.back();
    if (container->is_array()) {
      container->push_back(std::move(value));
      return &container->back();
    }
    *member_ = std::move(value);
    return member_;
  }

  Json* root_;
  std::vector<TakenString>* taken_;
  std::size_t next_ = 0;     // the next of them to put in
  std::size_t tokens_ = 0;   // the string tokens the parser has given so far
  std::vector<Json*> open_;  // the objects and arrays not closed yet
  Json* member_ = nullptr;   // the member of the innermost object whose value comes next
  std::string error_;
};

}  // namespace

bool ParseMessage(std::string body, Json* message, std::string* error, std::size_t longString) {
  std::vector<TakenString> taken = TakeLongStrings(&body, longString);
  MessageBuilder builder(message, &taken);
  if (Json::sax_parse(body, &builder)) return true;
  *error = builder.Error();
  *message = Json();
  return false;
}

}  // namespace cncfs::tool::lsp
