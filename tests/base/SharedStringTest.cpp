// SharedString: sharing and copy on write, the text operations, and the stream form.
#include "SharedString.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Memory.h"
#include "MemoryStream.h"
#include "ResultCode.h"
#include "ShortTextTable.h"

namespace cncfs {
namespace {

// Checks SharedString as a holder of a counted text block: copies share it, a write first makes it
// private, and Save and Load carry it through a stream. Equal CStr() pointers are the evidence
// that two strings share a block, and different pointers that one has moved. The stream tests
// compare against raw bytes, which Saved extracts and Record builds. Memory failures are switched
// on for the whole process, so strings and streams a test depends on are built before FailAfter
// and the switch is disabled afterwards.
TEST(SharedString, EmptyStringGetsAPrivateBlockOnFirstWrite) {
  SharedString s(0u);
  EXPECT_EQ(s.Capacity(), 0u);
  EXPECT_EQ(s.CStr(), EmptyStringBuffer.text);
  s.Append('x');
  EXPECT_STREQ(s.CStr(), "x");
  // One character is enough to get the full inline block of 256 bytes. The shared empty text must
  // stay empty, because other strings without text read the same bytes.
  EXPECT_EQ(s.Capacity(), 256u);
  EXPECT_STREQ(EmptyStringBuffer.text, "");
  // Constructing with a capacity gives a zeroed, empty text.
  SharedString sized(1000u);
  EXPECT_EQ(sized.Capacity(), 1000u);
  EXPECT_TRUE(sized.IsEmpty());
}

TEST(SharedString, CopiesShareUntilOneWrites) {
  const SharedString first("abc");
  SharedString second(first);
  EXPECT_EQ(second.CStr(), first.CStr());
  second.Append("def");
  EXPECT_STREQ(first.CStr(), "abc");
  EXPECT_STREQ(second.CStr(), "abcdef");
  EXPECT_NE(second.CStr(), first.CStr());

  SharedString third;
  third = first;
  EXPECT_EQ(third.CStr(), first.CStr());
  const SharedString& same = third;
  third = same;  // self-assignment
  EXPECT_STREQ(third.CStr(), "abc");
  // third still shares its block with first here, so MutableData has to copy before it hands out
  // the pointer. Otherwise the 'X' would show up in first.
  third.MutableData()[0] = 'X';
  third.Clear();
  EXPECT_STREQ(first.CStr(), "abc");
  EXPECT_TRUE(third.IsEmpty());

  // CloneInto constructs a string in raw memory, which must have the size and alignment of the
  // class. Nothing destroys that object automatically, so the explicit destructor call below is
  // what gives back its reference.
  alignas(SharedString) unsigned char storage[sizeof(SharedString)];
  SharedString* clone = first.CloneInto(storage);
  EXPECT_EQ(clone->CStr(), first.CStr());
  clone->~SharedString();
}

TEST(SharedString, ReserveKeepsInlineBlocksUpTo256) {
  SharedString s("abc");
  const char* inlineText = s.CStr();
  EXPECT_TRUE(s.Reserve(256));
  // The inline area already has 256 bytes, so the text does not move. 257 is the first size that
  // needs a separate area.
  EXPECT_EQ(s.CStr(), inlineText);
  EXPECT_EQ(s.Capacity(), 256u);
  EXPECT_TRUE(s.Reserve(257));
  EXPECT_EQ(s.Capacity(), 257u);
  EXPECT_STREQ(s.CStr(), "abc");
  // Reallocate to a block smaller than the text cuts it to fit.
  SharedString longer(std::string(400, 'y').c_str());
  EXPECT_TRUE(longer.Reallocate(300));
  EXPECT_EQ(longer.Capacity(), 300u);
  // The capacity includes the terminator: 300 bytes keep 299 of the 400 letters.
  EXPECT_EQ(longer.Length(), 299u);
}

TEST(SharedString, AppendsOfItsOwnText) {
  SharedString s(std::string(200, 'a').c_str());
  // The result needs 200 + 200 + 1 = 401 bytes, more than the 256 inline ones. The argument points
  // into the old area, so that area must stay readable until its bytes have been copied.
  s.Append(s.CStr());  // grows past the inline area while reading from it
  EXPECT_EQ(std::string(s.CStr()), std::string(400, 'a'));
  SharedString t("0123456789");
  // Source and destination overlap: bytes 2 to 4 move to the front of the same block.
  t.AssignBytes(t.CStr() + 2, 3);
  EXPECT_STREQ(t.CStr(), "234");
  SharedString u("ab");
  // The two letters are padded on the left to a width of 4, so "  ab" is added to "ab". The
  // argument is again the string's own text.
  u.AppendPadded(u.CStr(), 4, 0, 0);
  EXPECT_STREQ(u.CStr(), "ab  ab");
}

TEST(SharedString, Queries) {
  const SharedString path("a/b/c");
  EXPECT_EQ(SharedString("abc/de").FindLast('/'), 3);
  EXPECT_EQ(path.FindLast('/'), 3);
  EXPECT_EQ(path.FindLast('x'), -1);
  // Searching for byte 0 finds the terminator, at the index equal to the length, here 5. An empty
  // string gives -1 even for that search.
  EXPECT_EQ(path.FindLast('\0'), 5);
  EXPECT_EQ(SharedString("").FindLast('/'), -1);
  EXPECT_EQ(SharedString("").FindLast('\0'), -1);

  const SharedString icon("$ico/x.png");
  EXPECT_FALSE(icon.StartsWith("$ICO", 0));
  // A second argument of 1 ignores case and 0 compares exactly. Compare below uses the same
  // values.
  EXPECT_TRUE(icon.StartsWith("$ICO", 1));
  EXPECT_TRUE(icon.StartsWith("", 0));
  EXPECT_FALSE(SharedString("$ic").StartsWith("$ico", 1));

  EXPECT_EQ(SharedString("c:").Compare("C:", 1), 0);
  // With case counted, 'c' (99) sorts after 'C' (67). In the next check a text sorts before a
  // longer one that begins with it, and a null argument compares equal to the empty text.
  EXPECT_GT(SharedString("c:").Compare("C:", 0), 0);
  EXPECT_LT(SharedString("ab").Compare(SharedString("abc"), 0), 0);
  EXPECT_EQ(SharedString("").Compare(nullptr, 0), 0);
}

TEST(SharedString, Substring) {
  const SharedString s("hello");
  // A negative count means up to the end, and a count that is too large is cut: position 3 with
  // count 10 gives "lo". A negative position or one at or past the end gives an empty text, not an
  // error.
  const struct Case {
    int32_t position;
    int32_t count;
    const char* expected;
  } kCases[] = {
      {6, 1, ""}, {5, 1, ""}, {1, -1, "ello"}, {1, 2, "el"}, {3, 10, "lo"}, {0, 0, ""}, {-1, 2, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.position) + "," + std::to_string(c.count));
    EXPECT_STREQ(s.Substring(c.position, c.count).CStr(), c.expected);
  }
  // A range that covers the whole text returns a string sharing the same block, so no copy is
  // made.
  EXPECT_EQ(s.Substring(0, 5).CStr(), s.CStr());
  EXPECT_EQ(s.Substring(0, -1).CStr(), s.CStr());
}

TEST(SharedString, Between) {
  // The first enclosed part wins, so "x{a}y{b}" gives "a". A missing mark, or a closing mark that
  // stands only before the opening one, gives the empty text, which callers cannot tell from "{}".
  const struct Case {
    const char* text;
    const char* open;
    const char* close;
    const char* expected;
  } kCases[] = {
      {"{abc}", "{", "}", "abc"},
      {"x{a}y{b}", "{", "}", "a"},
      {"{}", "{", "}", ""},
      {"abc}", "{", "}", ""},
      {"{abc", "{", "}", ""},
      {"a}b{c", "{", "}", ""},
      {"", "{", "}", ""},
      // The closing text lies inside the opening one: no negative length.
      {"<ab>", "<ab", "b", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(SharedString(c.text).Between(c.open, c.close).CStr(), c.expected);
  }
}

TEST(SharedString, ReplaceAll) {
  // Result 0 means something was replaced and 1 that nothing matched, which includes an empty
  // search text. Inserted text is not searched again, so "aaa" with "a" to "aa" ends after six
  // letters. Matches do not overlap: "aaaa" holds "aa" twice and becomes "aa".
  const struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
    int32_t result;
  } kCases[] = {
      {"aaa", "a", "aa", "aaaaaa", 0},
      {"abc", "x", "y", "abc", 1},
      {"$A$/$A$", "$A$", "/long/path", "/long/path//long/path", 0},
      {"a--b--c", "--", "", "abc", 0},
      {"aaaa", "aa", "a", "aa", 0},
      {"", "a", "b", "", 1},
      {"abc", "", "x", "abc", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    SharedString s(c.text);
    // The second holder makes the block shared, so ReplaceAll may not write into it. The last
    // check in the loop confirms that this holder still reads the original text.
    const SharedString sharer(s);
    EXPECT_EQ(s.ReplaceAll(c.from, c.to), c.result);
    EXPECT_STREQ(s.CStr(), c.expected);
    EXPECT_STREQ(sharer.CStr(), c.text);
  }
  SharedString self("ab");
  // The search text is the very string being changed, so it must remain readable until the
  // replacement is finished.
  EXPECT_EQ(self.ReplaceAll(self, SharedString("x")), 0);
  EXPECT_STREQ(self.CStr(), "x");

  // Memory for the result that runs out is reported, not taken for "nothing to replace".
  SharedString shared("a\\b");
  const SharedString sharer(shared);
  const SharedString from("\\");
  const SharedString absent("x");
  const SharedString to("/");
  memory_faults::FailAfter(0);
  EXPECT_EQ(shared.ReplaceAll(absent, to), 1);  // no occurrence needs no memory
  EXPECT_EQ(shared.ReplaceAll(from, to), kOutOfMemory);
  memory_faults::Disable();
  EXPECT_STREQ(sharer.CStr(), "a\\b");
}

TEST(SharedString, ToLowerLeavesTheSourceAlone) {
  const SharedString drive("C:");
  const SharedString sharer(drive);
  EXPECT_STREQ(drive.ToLower().CStr(), "c:");
  EXPECT_STREQ(drive.CStr(), "C:");
  EXPECT_STREQ(sharer.CStr(), "C:");
  const SharedString empty;
  EXPECT_EQ(empty.ToLower().CStr(), empty.CStr());
}

TEST(SharedString, Hash) {
  // The values follow from h = (h + byte) * 65599 modulo 2^32, starting with h = 0 at the second
  // byte. For "ab" that is 98 * 65599 = 6428702, and for "abc" (6428702 + 99) * 65599, reduced to
  // 816121791. The byte 0xFF counts as -1 and gives 2^32 - 65599 = 4294901697.
  const struct Case {
    const char* text;
    uint32_t hash;
  } kCases[] = {
      {"", 0},
      {"x", 0},  // the first byte does not take part
      {"ab", 6428702u},
      {"abc", 816121791u},
      {"a\xff", 4294901697u},  // bytes count as signed
      {"{abc}", 3177776677u},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SharedString(c.text).Hash(), c.hash);
  }
}

std::string Saved(const SharedString& s) {
  MemoryStream out(64, nullptr);
  EXPECT_GT(s.Save(out), 0);
  // The size is passed explicitly because the record contains zero bytes, which would end a plain
  // C string early.
  return std::string(reinterpret_cast<const char*>(out.Data()),
                     static_cast<std::size_t>(out.Size()));
}

TEST(SharedString, StreamForm) {
  // Capacity 256 and length 3 come first, four bytes each with the lowest byte first, then the
  // text with its terminator: 4 + 4 + 3 = 11 bytes.
  EXPECT_EQ(Saved(SharedString("ab")), std::string("\x00\x01\x00\x00\x03\x00\x00\x00"
                                                   "ab\x00",
                                                   11));
  EXPECT_EQ(Saved(SharedString()), std::string("\0\0\0\0\x01\0\0\0\0", 9));

  // A string built from "" has a 256 byte block, unlike a default one, which is saved with
  // capacity 0. The null entry stands for the 300 letter text, whose capacity is 300 + 1.
  const struct Case {
    const char* text;
    uint32_t capacity;
  } kCases[] = {{"ab", 256}, {"", 256}, {nullptr, 301}};
  const std::string longText(300, 'L');
  for (const Case& c : kCases) {
    const SharedString original(c.text != nullptr ? c.text : longText.c_str());
    SCOPED_TRACE(original.CStr());
    MemoryStream stream(16, nullptr);
    EXPECT_EQ(original.Save(stream), static_cast<int32_t>(original.Length() + 1));
    stream.Rewind();
    SharedString loaded("previous");
    EXPECT_EQ(loaded.Load(stream), static_cast<int32_t>(original.Length() + 1));
    EXPECT_STREQ(loaded.CStr(), original.CStr());
    EXPECT_EQ(loaded.Capacity(), c.capacity);
  }
}

// Builds a stored string record from its three fields.
std::string Record(uint32_t capacity, uint32_t n, const std::string& bytes) {
  std::string record;
  for (uint32_t v : {capacity, n}) {
    // Writes the lowest byte first: 256 becomes 00 01 00 00. The count n is independent of the
    // size of bytes, which lets a record claim more or less than it holds.
    for (int i = 0; i < 4; ++i) record += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  return record + bytes;
}

TEST(SharedString, LoadOfDamagedRecords) {
  // The first record claims 300 bytes but gets a block of 256, so the load takes 8 + 256 = 264
  // bytes, keeps 255 letters and leaves 44 bytes in the stream. Without a stored terminator the
  // last byte read gives way to one: "abcde" becomes "abcd".
  const struct Case {
    const char* name;
    std::string record;
    std::string text;
    int32_t result;
    int32_t consumed;  // bytes the load takes from the stream
  } kCases[] = {
      {"longer than the block", Record(4, 300, std::string(300, 'v')), std::string(255, 'v'),
       kNotLoaded, 8 + 256},
      {"count beyond 32 bits", Record(0, 0xFFFFFFFFu, "abc"), "abc", 3, 11},
      {"no terminator", Record(300, 5, "abcde"), "abcd", kNotLoaded, 13},
      {"data ends inside the text", Record(0, 10, "abc"), "abc", 3, 11},
      {"nothing stored", Record(0, 0, ""), "", 4, 8},
      {"empty stream", "", "", 0, 0},
      {"cut inside the count", std::string("\x05\0\0\0\x02", 5), "", 0, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryStream in(static_cast<uint32_t>(c.record.size()), nullptr);
    static_cast<void>(in.Write(c.record.data(), static_cast<int32_t>(c.record.size())));
    in.Rewind();
    SharedString s("old");
    EXPECT_EQ(s.Load(in), c.result);
    EXPECT_EQ(std::string(s.CStr()), c.text);
    // After Rewind and Load, Size gives the number of bytes taken, not the length of the record.
    EXPECT_EQ(in.Size(), c.consumed);
    // Appending shows that the string is still terminated and writable after a failed load. With
    // 255 letters loaded, the extra one also forces a move to a larger block.
    s.Append('!');
    EXPECT_EQ(std::string(s.CStr()), c.text + "!");
  }
}

TEST(SharedString, LoadedCapacity) {
  // In the last two rows the bytes present decide: capacity 600 with only 301 bytes of data loads
  // as 301, while 400 is kept when 501 bytes are there.
  const struct Case {
    uint32_t capacity;
    uint32_t n;
    std::string bytes;
    std::string text;
    uint32_t loadedCapacity;
  } kCases[] = {
      // The empty text of a string without block stays without block.
      {0, 1, std::string(1, '\0'), "", 0},
      {0, 0, "", "", 0},
      {0, 2, std::string("a\0", 2), "a", 256},
      // A stored capacity beyond the data is not allocated.
      {0xFFFFFFF0u, 4, std::string("abc\0", 4), "abc", 256},
      {0x7FFFFFFFu, 0xFFFFFFFFu, "abc", "abc", 256},
      {600, 301, std::string(300, 'x') + '\0', std::string(300, 'x'), 301},
      {400, 301, std::string(300, 'x') + '\0' + std::string(200, 'p'), std::string(300, 'x'), 400},
  };
  for (const Case& c : kCases) {
    const std::string record = Record(c.capacity, c.n, c.bytes);
    MemoryStream in(static_cast<uint32_t>(record.size()), nullptr);
    static_cast<void>(in.Write(record.data(), static_cast<int32_t>(record.size())));
    in.Rewind();
    SharedString s;
    static_cast<void>(s.Load(in));
    EXPECT_EQ(std::string(s.CStr()), c.text) << c.capacity;
    EXPECT_EQ(s.Capacity(), c.loadedCapacity) << c.capacity;
  }
}

// Blocks that hold just their text (loaded, joined or compacted strings) report the capacity a
// full block would have, and become full blocks before anything writes them, also when shared.
TEST(SharedString, CompactBlocksReportTheirCapacityAndGrowBeforeWrites) {
  SharedString joined;
  ASSERT_TRUE(joined.AssignJoined("{", "abc", "}"));
  EXPECT_STREQ(joined.CStr(), "{abc}");
  EXPECT_EQ(joined.Capacity(), 256u);
  SharedString sharer(joined);
  joined.Append(std::string(300, 'x').c_str());
  EXPECT_EQ(joined.Length(), 305u);
  EXPECT_STREQ(sharer.CStr(), "{abc}");
  char* text = sharer.MutableData();  // the shared copy becomes a full private block
  ASSERT_NE(text, nullptr);
  // Index 255 is the last byte of a full block. The write is valid only because MutableData
  // replaced the six byte block by one as large as the reported capacity.
  text[255] = '\0';
  EXPECT_EQ(sharer.Capacity(), 256u);
  EXPECT_STREQ(sharer.CStr(), "{abc}");

  SharedString longer;
  ASSERT_TRUE(longer.AssignCompact(std::string(400, 'y').c_str(), 400));
  EXPECT_EQ(longer.Capacity(), 401u);
  longer.Clear();
  EXPECT_STREQ(longer.CStr(), "");
  EXPECT_EQ(longer.Capacity(), 401u);

  SharedString formatted;
  formatted.Format("{%s}", "id");
  EXPECT_EQ(formatted.Capacity(), 256u);
  formatted.Append("z");
  EXPECT_STREQ(formatted.CStr(), "{id}z");

  // A loaded short text sits in a block of its own size; writing it moves it first.
  const std::string record = Record(256, 3, std::string("ab\0", 3));
  MemoryStream in(static_cast<uint32_t>(record.size()), nullptr);
  static_cast<void>(in.Write(record.data(), static_cast<int32_t>(record.size())));
  in.Rewind();
  SharedString loaded;
  static_cast<void>(loaded.Load(in));
  EXPECT_EQ(loaded.Capacity(), 256u);
  // The reported capacity is already 256, yet the block has room only for "ab" and its terminator.
  // Reserve has to go by the real room, or the 255 letters below would run past the end.
  EXPECT_TRUE(loaded.Reserve(256));
  std::string full(255, 'f');
  loaded.AssignBytes(full.data(), 255);
  EXPECT_EQ(std::string(loaded.CStr()), full);
  EXPECT_EQ(loaded.Capacity(), 256u);
}

// Enclose gives what AssignJoined gives, text and capacity, writing in place only a block this
// string holds alone whose room and capacity take the two bytes.
TEST(SharedString, EncloseIsAssignJoinedInPlaceWhereItCan) {
  // Adopt takes over the reference that comes with the new block, so the string is its only
  // holder.
  const auto made = [](const std::string& text) {
    return SharedString::Adopt(
        ShortTextTable::Make(text.data(), static_cast<uint32_t>(text.size())));
  };
  // Two marks and the terminator add three bytes: 253 letters make exactly 256 and stay in place,
  // while 254 make 257 and need a new block.
  struct Case {
    const char* what;
    SharedString source;
    bool inPlace;
  } cases[] = {
      {"made with room", made(std::string(36, 'u')), true},
      {"made, 253 bytes", made(std::string(253, 'u')), true},
      {"made, 254 bytes", made(std::string(254, 'u')), false},  // the result reports 257
      {"made, 400 bytes", made(std::string(400, 'u')), false},
      {"full inline block", SharedString("abc"), true},
      {"no block", SharedString::Adopt(nullptr), false},
      {"empty block", SharedString(), false},
  };
  for (Case& c : cases) {
    const std::string text = c.source.CStr();
    SharedString joined;
    ASSERT_TRUE(joined.AssignJoined("{", text.c_str(), "}"));
    // This copy adds a second holder, so Enclose must leave the block alone. Once it has its own
    // block, c.source is the only holder again, which the in-place check below relies on.
    SharedString shared = c.source;
    ASSERT_TRUE(shared.Enclose('{', '}'));  // a new block, the other holder's unchanged
    EXPECT_STREQ(shared.CStr(), joined.CStr()) << c.what;
    EXPECT_EQ(shared.Capacity(), joined.Capacity()) << c.what;
    EXPECT_EQ(c.source.CStr(), text) << c.what;

    // Moving instead of copying keeps the count at one. A copy would make the block shared and
    // rule out writing in place.
    SharedString alone = std::move(c.source);
    const char* before = alone.CStr();
    ASSERT_TRUE(alone.Enclose('{', '}'));
    EXPECT_STREQ(alone.CStr(), joined.CStr()) << c.what;
    EXPECT_EQ(alone.Capacity(), joined.Capacity()) << c.what;
    EXPECT_EQ(alone.CStr() == before, c.inPlace) << c.what;
  }
  SharedString compact;
  ASSERT_TRUE(compact.AssignCompact("abc", 3));  // room for its text only
  const char* before = compact.CStr();
  ASSERT_TRUE(compact.Enclose('<', '>'));
  EXPECT_STREQ(compact.CStr(), "<abc>");
  EXPECT_NE(compact.CStr(), before);

  // Without memory for a new block the string stays as it was.
  SharedString shared("id");
  const SharedString sharer = shared;
  memory_faults::FailAfter(0);
  EXPECT_FALSE(shared.Enclose('{', '}'));
  memory_faults::Disable();
  EXPECT_STREQ(shared.CStr(), "id");
}

TEST(SharedString, OutOfMemoryLeavesTextsIntact) {
  const std::string almostFull(255, 'f');
  SharedString s(almostFull.c_str());
  const SharedString sharer(s);
  memory_faults::FailAfter(0);
  // 255 letters, the new one and the terminator need 257 bytes, one more than the inline area.
  s.Append('g');  // needs a separate area
  EXPECT_EQ(std::string(s.CStr()), almostFull);
  EXPECT_FALSE(s.Reserve(1000));
  EXPECT_EQ(std::string(s.CStr()), almostFull);
  // A shared block that cannot be copied leaves the string without block: it reads empty.
  EXPECT_EQ(s.MutableData(), nullptr);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.Length(), 0u);
  EXPECT_EQ(s.Capacity(), 0u);
  // Allocation still fails here, so the append has no effect and the string keeps reading as
  // empty. Once memory is back, the next append starts from that empty text.
  s.Append("more");
  memory_faults::Disable();
  EXPECT_EQ(std::string(sharer.CStr()), almostFull);
  EXPECT_STREQ(s.CStr(), "");
  s.Append("back");
  EXPECT_STREQ(s.CStr(), "back");

  // A block that cannot be allocated while loading leaves the string empty.
  MemoryStream in(16, nullptr);
  // Saving has to happen before failures are switched on, since the string and the stream may need
  // memory themselves.
  static_cast<void>(SharedString("stored").Save(in));
  in.Rewind();
  memory_faults::FailAfter(0);
  EXPECT_EQ(s.Load(in), kOutOfMemory);
  memory_faults::Disable();
  EXPECT_TRUE(s.IsEmpty());
}

}  // namespace
}  // namespace cncfs
