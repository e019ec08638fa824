// Positions and byte offsets over a text in both encodings, the line index kept up to date by
// edits, and the document's snapshots copied only while someone else holds them.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "lsp/TextDocument.h"

namespace cncfs::tool::lsp {
namespace {

// One spot in a test text, named both ways: its byte offset, and its 0-based line with the column
// in each encoding's units. The UTF-8 column is the count of bytes from the line's start.
struct Place {
  std::size_t offset;
  uint32_t line;
  uint32_t utf16;
  uint32_t utf8;
};

TEST(LineIndex, OffsetsAndPositionsAgreeInBothEncodings) {
  // "é" is 2 bytes and 1 unit, "€" 3 bytes and 1 unit, "😀" 4 bytes and 2 units.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\r\nx\ry\n\n";
  // Only character starts and line ends are listed, since any other offset snaps and would not
  // survive the round trip. Offset 10, the "z", follows 1 + 1 + 1 + 2 = 5 UTF-16 units but 10
  // bytes.
  const Place kPlaces[] = {
      {0, 0, 0, 0},  {1, 0, 1, 1},  {3, 0, 2, 3},  {6, 0, 3, 6},  {10, 0, 5, 10}, {11, 0, 6, 11},
      {13, 1, 0, 0}, {14, 1, 1, 1}, {15, 2, 0, 0}, {17, 3, 0, 0}, {18, 4, 0, 0},
  };
  const LineIndex index(text);
  // CR LF, a lone CR and a lone LF each end one line, and the text after the last break counts as
  // a line even when empty: four breaks, five lines.
  EXPECT_EQ(index.Lines(), 5u);
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.offset);
    EXPECT_EQ(index.Offset(text, {place.line, place.utf16}, Encoding::kUtf16), place.offset);
    EXPECT_EQ(index.Offset(text, {place.line, place.utf8}, Encoding::kUtf8), place.offset);
    const Position utf16 = index.PositionOf(text, place.offset, Encoding::kUtf16);
    EXPECT_EQ(utf16.line, place.line);
    EXPECT_EQ(utf16.character, place.utf16);
    const Position utf8 = index.PositionOf(text, place.offset, Encoding::kUtf8);
    EXPECT_EQ(utf8.line, place.line);
    EXPECT_EQ(utf8.character, place.utf8);
  }
}

TEST(LineIndex, ClampsAndSnapsToCharacterStarts) {
  // The literal is split because a hex escape takes every hex digit after it, so "\x80b" would be
  // read as one escape. Bytes: "a" 0, the four-byte character 1 to 4, "b" 5, CR 6, LF 7, "second"
  // 8 to 13.
  const std::string text =
      "a\xF0\x9F\x98\x80"
      "b\r\nsecond";
  const LineIndex index(text);
  const struct Case {
    const char* what;
    Position position;
    Encoding encoding;
    std::size_t offset;
  } kCases[] = {
      {"between the two units of a pair", {0, 2}, Encoding::kUtf16, 1},
      {"inside a sequence's bytes", {0, 3}, Encoding::kUtf8, 1},
      {"past the line's end: before its CRLF", {0, 99}, Encoding::kUtf16, 6},
      {"past the last line: the text's end", {7, 0}, Encoding::kUtf16, text.size()},
      {"past the last line's end", {1, 1000}, Encoding::kUtf8, text.size()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(index.Offset(text, c.position, c.encoding), c.offset);
  }
  // Offsets inside a character count as its start; inside a line break, as the line's end; past
  // the text, as its end.
  EXPECT_EQ(index.PositionOf(text, 3, Encoding::kUtf16).character, 1u);
  // Offset 7 is the LF of the pair, so it counts as the line's end: 1 + 2 + 1 = 4 units.
  EXPECT_EQ(index.PositionOf(text, 7, Encoding::kUtf16).character, 4u);
  EXPECT_EQ(index.PositionOf(text, 7, Encoding::kUtf16).line, 0u);
  EXPECT_EQ(index.PositionOf(text, 999, Encoding::kUtf8).line, 1u);
  EXPECT_EQ(index.PositionOf(text, 999, Encoding::kUtf8).character, 6u);
}

TEST(LineIndex, MalformedBytesCountOneUnitEach) {
  // A lone continuation byte, a lead byte cut short, an overlong form and a surrogate's form.
  const std::string text =
      "\x80"
      "\xE2\x82"
      "\xC0\xAF"
      "\xED\xA0\x80"
      "x";
  const LineIndex index(text);
  // The eight malformed bytes before "x" give eight units; decoding any of those sequences as one
  // character would give fewer.
  EXPECT_EQ(index.PositionOf(text, text.size() - 1, Encoding::kUtf16).character, 8u);
  EXPECT_EQ(index.Offset(text, {0, 8}, Encoding::kUtf16), text.size() - 1);
}

TEST(LineIndex, ManyOffsetsAtOnceAreEachOnesPosition) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += i % 7 == 0 ? "\r\n" : i % 5 == 0 ? "\xF0\x9F\x98\x80" : "x\xC3\xA9";
  const LineIndex index(text);
  std::mt19937 random(3);
  std::vector<std::size_t> offsets;
  // The offsets come unsorted, may repeat, fall inside characters or between CR and LF, and reach
  // two past the end. The answers must still match the order of the request.
  for (int i = 0; i < 500; ++i) offsets.push_back(random() % (text.size() + 3));
  for (const Encoding encoding : {Encoding::kUtf16, Encoding::kUtf8}) {
    const std::vector<Position> positions = index.PositionsOf(text, offsets, encoding);
    ASSERT_EQ(positions.size(), offsets.size());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      const Position one = index.PositionOf(text, offsets[i], encoding);
      ASSERT_EQ(positions[i].line, one.line) << offsets[i];
      ASSERT_EQ(positions[i].character, one.character) << offsets[i];
    }
  }
}

TEST(LineIndex, ReplaceKeepsTheLinesOfAFreshIndex) {
  // Line breaks of every kind edited in, out and across, CR LF pairs split and joined included.
  std::mt19937 random(7);
  const std::string pieces[] = {"", "a", "\n", "\r", "\r\n", "\xC3\xA9", "x\ny", "\r\r\n\n"};
  std::string text = "one\r\ntwo\rthree\n";
  LineIndex index(text);
  for (int step = 0; step < 3000; ++step) {
    // The upper bound is inclusive, so an edit can append at the end, and an empty text still has
    // the valid place 0.
    std::uniform_int_distribution<std::size_t> place(0, text.size());
    std::size_t begin = place(random);
    std::size_t end = place(random);
    if (end < begin) std::swap(begin, end);
    if (end - begin > 4) end = begin + 4;
    const std::string& inserted = pieces[random() % 8];
    text.replace(begin, end - begin, inserted);
    // The index is told after the text has changed: it gets the new text, but begin and end are
    // offsets in the old one.
    index.Replace(text, begin, end, inserted.size());
    const LineIndex fresh(text);
    ASSERT_EQ(index.Lines(), fresh.Lines()) << step;
    for (uint32_t line = 0; line < fresh.Lines(); ++line) {
      ASSERT_EQ(index.Offset(text, {line, 0}, Encoding::kUtf8),
                fresh.Offset(text, {line, 0}, Encoding::kUtf8))
          << step;
      // No line reaches column 999, as the text holds at most 200 + 4 bytes here, so this compares
      // line ends where the check above compares line starts.
      ASSERT_EQ(index.Offset(text, {line, 999}, Encoding::kUtf8),
                fresh.Offset(text, {line, 999}, Encoding::kUtf8))
          << step;
    }
    if (text.size() > 200) {
      text = "a\r\nb";
      // The text was replaced outright, not through an edit, so its index has to be rebuilt with
      // it.
      index = LineIndex(text);
    }
  }
}

TEST(TextDocument, EditsInPlaceOnlyWhenNobodyElseHoldsTheText) {
  TextDocument document("file:///d.xml", 1, "<root>\n</root>\n");
  // This second owner is what forces the next edit to work on a copy.
  const std::shared_ptr<const std::string> held = document.Text();
  document.Edit({1, 0}, {1, 0}, "  <dir/>\n", Encoding::kUtf16, false);
  EXPECT_EQ(*held, "<root>\n</root>\n");
  EXPECT_EQ(*document.Text(), "<root>\n  <dir/>\n</root>\n");
  EXPECT_NE(document.Text().get(), held.get());
  // A raw pointer on purpose: a shared_ptr would count as another holder and make the next edit
  // copy.
  const std::string* before = document.Text().get();
  // An end before the start is the same range.
  document.Edit({1, 8}, {1, 2}, "<file/>", Encoding::kUtf8, true);
  EXPECT_EQ(document.Text().get(), before);
  EXPECT_EQ(*document.Text(), "<root>\n  <file/>\n</root>\n");
  EXPECT_EQ(document.Index().Offset(*document.Text(), {2, 0}, Encoding::kUtf8), 17u);
  document.Reset("new");
  EXPECT_EQ(*document.Text(), "new");
  EXPECT_EQ(document.Index().Lines(), 1u);
}

}  // namespace
}  // namespace cncfs::tool::lsp
