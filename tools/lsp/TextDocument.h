// A document as the editor holds it: its text, shared with the analyses made of it and copied
// only when one of them still holds it as it is edited, its version, and the lines of the text,
// which positions in the protocol count in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cncfs::tool::lsp {

enum class Encoding { kUtf16, kUtf8 };  // what "character" counts in a Position

struct Position {
  uint32_t line = 0;
  uint32_t character = 0;
};

// Byte offsets <-> positions over one text. Lines end at "\n", "\r\n" or "\r". A character past
// the line's end means the line's end; a line past the last means the text's end. An offset
// inside a multi-byte character counts as that character's start. Malformed UTF-8 bytes count as
// one UTF-16 unit each.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);

  std::size_t Offset(std::string_view text, Position position, Encoding encoding) const;
  Position PositionOf(std::string_view text, std::size_t offset, Encoding encoding) const;
  // The positions of many offsets, in their order, in one pass over the lines they are on: on a
  // text of one long line, each of them alone would count from the line's start.
  std::vector<Position> PositionsOf(std::string_view text, const std::vector<std::size_t>& offsets,
                                    Encoding encoding) const;

  // The bytes [begin, end) of the text before were replaced by inserted bytes; text is the text
  // after. Rescans only the lines the edit touches.
  void Replace(std::string_view text, std::size_t begin, std::size_t end, std::size_t inserted);

  std::size_t Lines() const { return starts_.size(); }

 private:
  // The end of line's content in text: before its line break, or the text's end.
  std::size_t LineEnd(std::string_view text, std::size_t line) const;
  // Appends the starts of the lines that begin in (from, to] of text, scanning the bytes from
  // from to to - 1.
  static void Scan(std::string_view text, std::size_t from, std::size_t to,
                   std::vector<std::size_t>* starts);

  std::vector<std::size_t> starts_;  // the offset each line begins at; the first is 0
};

// One open document. The text is an immutable snapshot as far as anyone else is concerned: an
// edit changes it in place only when nobody else holds it (unshared true), and otherwise edits a
// copy that becomes the new snapshot. Every snapshot is made here, as a mutable string.
class TextDocument {
 public:
  // The text is moved in, not copied.
  TextDocument(std::string uri, int64_t version, std::string text);

  const std::string& Uri() const { return uri_; }
  int64_t Version() const { return version_; }
  void SetVersion(int64_t version) { version_ = version; }
  const std::shared_ptr<const std::string>& Text() const { return text_; }
  const LineIndex& Index() const { return index_; }

  // Replaces the text between the two positions by inserted.
  void Edit(Position from, Position to, std::string_view inserted, Encoding encoding,
            bool unshared);
  // Replaces the whole text.
  void Reset(std::string text);

 private:
  std::string uri_;
  int64_t version_ = 0;
  std::shared_ptr<const std::string> text_;
  LineIndex index_;
};

}  // namespace cncfs::tool::lsp
