// Writes one JSON document as a stream of values, without holding it: arrays put each element on
// a line of its own and objects stay on one line, so a document of any depth costs no more than
// its size and needs no recursion.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cncfs::tool {

// text as a JSON string literal: quotes, backslashes and control bytes escaped; UTF-8 sequences
// passed through as they are, and every byte run that is not one (a character cut short, a byte
// of another encoding) replaced by U+FFFD, so that the document is always valid UTF-8.
std::string JsonString(std::string_view text);

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The name of the next member of the open object.
  void Key(std::string_view name);
  void String(std::string_view text);
  void Number(int64_t value);
  void Bool(bool value);
  // Ends the document with a line feed.
  void Finish();

 private:
  struct Level {
    bool array;
    bool empty;
  };
  // Writes what separates the next value from the one before it in the open array.
  void BeforeValue();

  std::ostream& out_;
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

}  // namespace cncfs::tool
