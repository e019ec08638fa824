// A strict reader for the JSON the command prints: one value, no trailing bytes, no duplicate
// member names, strings with escaped control bytes, whole numbers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cncfs::test {

// Parses a text by recursive descent into a tree of Json values that a test can query. Document
// checks the bytes as UTF-8 first, then has Value read the outermost value; Value calls itself for
// array items and object members and hands keys and texts to String. These methods share one read
// position, at_, which only moves forward, so a JsonReader serves for a single Document call. A
// false return means the text is refused, and Document turns it into an empty optional.
struct Json {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  long long number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // Null when no member has that name, which includes values that are not objects, as their
  // members stay empty. The pointer leads into members and is good only while this Json lives
  // unchanged.
  const Json* Member(const std::string& name) const {
    for (const auto& [key, value] : members) {
      if (key == name) return &value;
    }
    return nullptr;
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  std::optional<Json> Document() {
    // Done for the whole text up front, so that String can copy bytes of 0x80 and above without
    // looking at them.
    if (!ValidUtf8(text_)) return std::nullopt;
    Json value;
    if (!Value(&value, 0)) return std::nullopt;
    Space();
    if (at_ != text_.size()) return std::nullopt;
    return value;
  }

  // Whether text is well-formed UTF-8: no stray or missing continuation byte, no overlong form,
  // no surrogate, nothing beyond U+10FFFF.
  static bool ValidUtf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
      const auto lead = static_cast<unsigned char>(text[at]);
      // Length of the sequence by its lead byte; 0 marks a byte that cannot start one, such as a
      // continuation byte (0x80 to 0xBF).
      const std::size_t length = lead < 0x80   ? 1
                                 : lead < 0xC0 ? 0
                                 : lead < 0xE0 ? 2
                                 : lead < 0xF0 ? 3
                                 : lead < 0xF8 ? 4
                                               : 0;
      if (length == 0 || at + length > text.size()) return false;
      // The mask keeps the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3, 0x07 for
      // 4. For C3 A9 this gives 3, and the loop makes it 3 << 6 | 0x29 = 0xE9.
      unsigned long code = length == 1 ? lead : lead & (0x7F >> length);
      for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return false;
        code = code << 6 | (next & 0x3F);
      }
      // Smallest code that needs each length, indexed by length. C0 80 decodes to 0, below 0x80,
      // and so is refused as overlong.
      static const unsigned long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
      if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return false;
      }
      at += length;
    }
    return true;
  }

 private:
  // The documents of these tests are shallow; a deeper one is refused rather than recursed into.
  static constexpr int kMaxDepth = 64;

  void Space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  // Moves past word only on a full match, so a caller can try one word after another from the same
  // place.
  bool Literal(const char* word) {
    const std::string w(word);
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }
  // Reads a quoted string at at_ and appends its decoded bytes to out. On false, out may hold part
  // of the string and must be dropped.
  bool String(std::string* out) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    ++at_;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;  // must be escaped
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          *out += e;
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
          if (at_ + 4 > text_.size()) return false;
          const unsigned long code = std::stoul(text_.substr(at_, 4), nullptr, 16);
          at_ += 4;
          if (code >= 0x80) return false;  // the command escapes control bytes only
          *out += static_cast<char>(code);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  // Reads one value into out, which must be freshly made: nothing here resets it. The outermost
  // value has depth 0, so one at depth 64 is still read and one at 65 is refused.
  bool Value(Json* out, int depth) {
    if (depth > kMaxDepth) return false;
    Space();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') {
      out->type = Json::Type::kObject;
      ++at_;
      Space();
      if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
      for (;;) {
        Space();
        std::string key;
        if (!String(&key) || out->Member(key) != nullptr) return false;
        Space();
        if (at_ >= text_.size() || text_[at_++] != ':') return false;
        Json value;
        if (!Value(&value, depth + 1)) return false;
        out->members.emplace_back(key, std::move(value));
        Space();
        if (at_ >= text_.size()) return false;
        if (text_[at_] == '}') return ++at_, true;
        if (text_[at_++] != ',') return false;
      }
    }
    if (c == '[') {
      out->type = Json::Type::kArray;
      ++at_;
      Space();
      if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
      for (;;) {
        Json value;
        if (!Value(&value, depth + 1)) return false;
        out->items.push_back(std::move(value));
        Space();
        if (at_ >= text_.size()) return false;
        if (text_[at_] == ']') return ++at_, true;
        if (text_[at_++] != ',') return false;
      }
    }
    if (c == '"') {
      out->type = Json::Type::kString;
      return String(&out->text);
    }
    if (Literal("true") || Literal("false")) {
      out->type = Json::Type::kBool;
      // Both words end in e, so the letter before it tells them apart: u in true, s in false.
      out->boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
      return true;
    }
    // The type needs no setting, as a fresh Json is already kNull.
    if (Literal("null")) return true;
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    if (at_ >= text_.size() || text_[at_] < '0' || text_[at_] > '9') return false;
    // A leading zero must stand alone: 0 and -0 pass, 01 does not.
    if (text_[at_] == '0' && at_ + 1 < text_.size() && text_[at_ + 1] >= '0' &&
        text_[at_ + 1] <= '9') {
      return false;
    }
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    out->type = Json::Type::kNumber;
    // Only the digits are taken. For 1.5 the value is 1 and the point is left over, which the
    // caller then refuses.
    out->number = std::stoll(text_.substr(start, at_ - start));
    return true;
  }

  // A reference, not a copy: the string must outlive the reader.
  const std::string& text_;
  std::size_t at_ = 0;
};

}  // namespace cncfs::test
