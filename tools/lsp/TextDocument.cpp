#include "lsp/TextDocument.h"

#include <algorithm>
#include <utility>

#include "common/TextOutput.h"

namespace cncfs::tool::lsp {

namespace {

// The bytes of the character at text[at]: its UTF-8 sequence, or 1 for a byte that begins none,
// which counts as one character of its own.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const std::size_t length = Utf8SequenceLength(text, at);
  return length == 0 ? 1 : length;
}

// What a character of length bytes counts in a position.
uint32_t Units(std::size_t length, Encoding encoding) {
  if (encoding == Encoding::kUtf8) return static_cast<uint32_t>(length);
  return length == 4 ? 2 : 1;
}

}  // namespace

LineIndex::LineIndex(std::string_view text) {
  starts_.push_back(0);
  Scan(text, 0, text.size(), &starts_);
}

void LineIndex::Scan(std::string_view text, std::size_t from, std::size_t to,
                     std::vector<std::size_t>* starts) {
  for (std::size_t p = from; p < to; ++p) {
    const char c = text[p];
    if (c == '\n' || (c == '\r' && (p + 1 >= text.size() || text[p + 1] != '\n'))) {
      starts->push_back(p + 1);
    }
  }
}

std::size_t LineIndex::LineEnd(std::string_view text, std::size_t line) const {
  if (line + 1 >= starts_.size()) return text.size();
  std::size_t end = starts_[line + 1] - 1;  // at the line feed or the lone carriage return
  if (text[end] == '\n' && end > starts_[line] && text[end - 1] == '\r') --end;
  return end;
}

std::size_t LineIndex::Offset(std::string_view text, Position position, Encoding encoding) const {
  if (position.line >= starts_.size()) return text.size();
  std::size_t at = std::min(starts_[position.line], text.size());
  const std::size_t end = LineEnd(text, position.line);
  uint32_t counted = 0;
  while (at < end && counted < position.character) {
    const std::size_t length = SequenceLength(text, at);
    const uint32_t units = Units(length, encoding);
    if (counted + units > position.character) break;  // inside the character: its start
    counted += units;
    at += length;
  }
  return at;
}

Position LineIndex::PositionOf(std::string_view text, std::size_t offset, Encoding encoding) const {
  offset = std::min(offset, text.size());
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const std::size_t line = static_cast<std::size_t>(after - starts_.begin()) - 1;
  const std::size_t end = std::min(LineEnd(text, line), offset);
  Position position;
  position.line = static_cast<uint32_t>(line);
  for (std::size_t at = starts_[line]; at < end;) {
    const std::size_t length = SequenceLength(text, at);
    if (at + length > end) break;  // the offset is inside this character
    position.character += Units(length, encoding);
    at += length;
  }
  return position;
}

std::vector<Position> LineIndex::PositionsOf(std::string_view text,
                                             const std::vector<std::size_t>& offsets,
                                             Encoding encoding) const {
  std::vector<std::size_t> order(offsets.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
  std::vector<Position> positions(offsets.size());
  // Where the walk is: the line, its end, the byte reached and what it counts.
  std::size_t line = static_cast<std::size_t>(-1);
  std::size_t lineEnd = 0;
  std::size_t at = 0;
  uint32_t counted = 0;
  for (const std::size_t i : order) {
    const std::size_t offset = std::min(offsets[i], text.size());
    const std::size_t holding = static_cast<std::size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin() - 1);
    if (holding != line) {
      line = holding;
      lineEnd = LineEnd(text, line);
      at = starts_[line];
      counted = 0;
    }
    const std::size_t end = std::min(lineEnd, offset);
    while (at < end) {
      const std::size_t length = SequenceLength(text, at);
      if (at + length > end) break;  // the offset is inside this character
      counted += Units(length, encoding);
      at += length;
    }
    positions[i] = {static_cast<uint32_t>(line), counted};
  }
  return positions;
}

void LineIndex::Replace(std::string_view text, std::size_t begin, std::size_t end,
                        std::size_t inserted) {
  // The lines that begin at or before the start of the line holding the byte before the edit
  // stay as they are: whether a line begins at a place depends on the two bytes before it only.
  const std::size_t before = begin > 0 ? begin - 1 : 0;
  const auto holding = std::upper_bound(starts_.begin(), starts_.end(), before) - 1;
  const std::size_t from = *holding;
  const std::size_t to = std::min(begin + inserted + 1, text.size());
  std::vector<std::size_t> middle;
  Scan(text, from, to, &middle);
  // The old lines that began after from up to the byte after the edit are those rescanned; the
  // later ones move by what the edit added or took away.
  const auto first = holding + 1;
  const auto last = std::upper_bound(first, starts_.end(), end + 1);
  const std::size_t lastIndex = static_cast<std::size_t>(last - starts_.begin());
  for (std::size_t i = lastIndex; i < starts_.size(); ++i)
    starts_[i] = starts_[i] - end + begin + inserted;
  const std::size_t firstIndex = static_cast<std::size_t>(first - starts_.begin());
  starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(firstIndex),
                starts_.begin() + static_cast<std::ptrdiff_t>(lastIndex));
  starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(firstIndex), middle.begin(),
                 middle.end());
}

TextDocument::TextDocument(std::string uri, int64_t version, std::string text)
    : uri_(std::move(uri)),
      version_(version),
      text_(std::make_shared<std::string>(std::move(text))),
      index_(*text_) {}

void TextDocument::Edit(Position from, Position to, std::string_view inserted, Encoding encoding,
                        bool unshared) {
  std::size_t begin = index_.Offset(*text_, from, encoding);
  std::size_t end = index_.Offset(*text_, to, encoding);
  if (end < begin) std::swap(begin, end);
  const std::size_t size = text_->size() - (end - begin) + inserted.size();
  if (unshared && size <= text_->capacity()) {
    // Nobody else holds the snapshot: it was made here as a mutable string.
    const_cast<std::string&>(*text_).replace(begin, end - begin, inserted);
  } else {
    // Room for what is typed next, so that it goes in place: a string that grows by itself
    // doubles, which a large text would feel.
    auto copy = std::make_shared<std::string>();
    copy->reserve(size + size / 64 + 4096);
    copy->append(*text_, 0, begin);
    copy->append(inserted);
    copy->append(*text_, end, std::string::npos);
    text_ = std::move(copy);
  }
  index_.Replace(*text_, begin, end, inserted.size());
}

void TextDocument::Reset(std::string text) {
  text_ = std::make_shared<std::string>(std::move(text));
  index_ = LineIndex(*text_);
}

}  // namespace cncfs::tool::lsp
