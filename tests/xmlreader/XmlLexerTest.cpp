// XmlLexer: the tokens of names, values, texts and punctuation, skip mode, the end of input, block
// boundaries, state resets and memory failures.
#include "XmlLexer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "AllocationSweep.h"
#include "Memory.h"
#include "MemoryStream.h"
#include "ResultCode.h"

namespace cncfs {
namespace {

using namespace std::string_literals;

struct Token {
  int32_t kind;
  std::string text;
  bool operator==(const Token& other) const { return kind == other.kind && text == other.text; }
};

void PrintTo(const Token& token, std::ostream* out) {
  *out << token.kind;
  if (token.kind == TOKEN_NAME || token.kind == TOKEN_VALUE) {
    *out << " \"";
    for (const char c : token.text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 32 && byte < 127) {
        *out << c;
      } else {
        *out << "\\x" << std::hex << static_cast<int>(byte) << std::dec;
      }
    }
    *out << '"';
  }
}

Token N(const std::string& text) {
  return {TOKEN_NAME, text};
}
Token V(const std::string& text) {
  return {TOKEN_VALUE, text};
}
Token C(int32_t byte) {
  return {byte, ""};
}

// An input stream over a string that delivers at most `chunk` bytes per Read and records the
// length each Read asked for.
class ChunkStream : public InputStream {
 public:
  ChunkStream(std::string data, int32_t chunk) : data_(std::move(data)), chunk_(chunk) {}

  std::vector<int32_t> requests;

  bool IsOpen() const override { return true; }
  void Rewind() override { position_ = 0; }
  bool IsEof() override { return position_ == data_.size(); }
  void Close() override {}
  int32_t GetError() const override { return kOk; }
  int32_t Open(const char*) override { return kOk; }
  int32_t Size() override { return static_cast<int32_t>(data_.size()); }
  int32_t Read(void* buffer, int32_t length) override {
    requests.push_back(length);
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::min(length, chunk_)),
                                          data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return static_cast<int32_t>(n);
  }

 private:
  std::string data_;
  int32_t chunk_;
  std::size_t position_ = 0;
};

// A ChunkStream that hands out its blocks in place: each ReadInPlace delivers up to `chunk` bytes
// where the stream holds them, followed by a byte 0, and spoils the block delivered before, so
// that a reader that kept reading it after asking for the next one would see other bytes.
class InPlaceStream : public ChunkStream {
 public:
  InPlaceStream(std::string data, int32_t chunk)
      : ChunkStream(std::move(data), chunk), block_(static_cast<std::size_t>(chunk) + 1, '\0') {}

  bool CanReadInPlace() const override { return true; }
  int32_t ReadInPlace(const unsigned char** bytes) override {
    std::fill(block_.begin(), block_.end(), '~');
    const int32_t n = Read(block_.data(), static_cast<int32_t>(block_.size()) - 1);
    block_[static_cast<std::size_t>(n)] = '\0';  // the byte 0 after the bytes delivered
    *bytes = reinterpret_cast<const unsigned char*>(block_.data());
    return n;
  }

 private:
  std::string block_;
};

// Collects the tokens up to kind 0, taking over their strings. Like the parser, it enters skip
// mode after "<!--" and leaves it after the greater-than that ends the comment.
std::vector<Token> Collect(InputStream& stream, std::size_t limit) {
  std::vector<Token> tokens;
  bool skipping = false;
  while (tokens.size() < limit) {
    static SharedString unset;  // NextToken must overwrite the slot for every kind
    SharedString* value = &unset;
    const int32_t kind = XmlLexer::NextToken(&value, stream);
    if (kind == TOKEN_NAME || kind == TOKEN_VALUE) {
      EXPECT_NE(value, nullptr);
      EXPECT_NE(value, &unset);
      if (value == nullptr || value == &unset) break;
      tokens.push_back({kind, value->CStr()});
      delete value;
      continue;
    }
    EXPECT_EQ(value, nullptr) << "kind " << kind;
    if (kind == 0) break;
    EXPECT_GT(kind, 0);
    EXPECT_LT(kind, 256);
    tokens.push_back(C(kind));
    const std::size_t n = tokens.size();
    if (skipping && kind == '>') {
      XmlLexer::EndSkip();
      skipping = false;
    } else if (n >= 4 && tokens[n - 4] == C('<') && tokens[n - 3] == C('!') &&
               tokens[n - 2] == C('-') && tokens[n - 1] == C('-')) {
      XmlLexer::BeginSkip();
      skipping = true;
    }
  }
  return tokens;
}

// The tokens of a whole document read through a ChunkStream; every Read must ask for one block.
std::vector<Token> Tokenize(const std::string& input, int32_t chunk) {
  XmlLexer::ResetLexer();
  ChunkStream stream(input, chunk);
  std::vector<Token> tokens = Collect(stream, 2 * input.size() + 2);
  for (const int32_t request : stream.requests) EXPECT_EQ(request, 1024);
  return tokens;
}

// The same through a MemoryStream holding exactly the input.
std::vector<Token> Tokenize(const std::string& input) {
  XmlLexer::ResetLexer();
  MemoryStream stream(static_cast<uint32_t>(input.size()), nullptr);
  static_cast<void>(stream.Write(input.data(), static_cast<int32_t>(input.size())));
  stream.Rewind();
  return Collect(stream, 2 * input.size() + 2);
}

TEST(XmlLexer, Tokens) {
  const Token lt = C('<'), gt = C('>'), slash = C('/'), eq = C('='), dq = C('"'), ap = C('\'');
  const struct Case {
    const char* what;
    std::string input;
    std::vector<Token> expected;
  } kCases[] = {
      {"attribute in double quotes",
       R"(<a name="v"/>)",
       {lt, N("a"), N("name"), eq, dq, V("v"), dq, slash, gt}},
      {"whitespace separates tag tokens and is dropped",
       "<a \t\r\n b = 'v' />",
       {lt, N("a"), N("b"), eq, ap, V("v"), ap, slash, gt}},
      {"empty values give two quotes",
       R"(<a b="" c=''/>)",
       {lt, N("a"), N("b"), eq, dq, dq, N("c"), eq, ap, ap, slash, gt}},
      {"either quote closes a value",
       R"(<a b='v" c="w'/>)",
       {lt, N("a"), N("b"), eq, ap, V("v"), dq, N("c"), eq, dq, V("w"), ap, slash, gt}},
      {"a value holds whitespace and markup",
       "<a b=\" <c> x\t/>&amp; \"/>",
       {lt, N("a"), N("b"), eq, dq, V(" <c> x\t/>&amp; "), dq, slash, gt}},
      {"names may start with a digit", "<1a-b_c 2/>", {lt, N("1a-b_c"), N("2"), slash, gt}},
      {"underscore or hyphen at the start of a tag word",
       "<_a -b c_/>",
       {lt, C('_'), N("a"), C('-'), N("b"), N("c_"), slash, gt}},
      {"a name ends at any other byte",
       R"(<a:b&c.d"v"/>)",
       {lt, N("a"), C(':'), N("b"), C('&'), N("c"), C('.'), N("d"), dq, V("v"), dq, slash, gt}},
      {"prolog",
       R"(<?xml version="1.0"?>)",
       {lt, C('?'), N("xml"), N("version"), eq, dq, V("1.0"), dq, C('?'), gt}},
      {"text keeps its whitespace byte for byte",
       "<a>\r\n\t hello  world \n</a>",
       {lt, N("a"), gt, V("\r\n\t hello  world \n"), lt, slash, N("a"), gt}},
      {"whitespace-only content gives no token",
       "<a> \n\t\r </a>",
       {lt, N("a"), gt, lt, slash, N("a"), gt}},
      {"text after an empty element",
       "<r><a/> tail </r>",
       {lt, N("r"), gt, lt, N("a"), slash, gt, V(" tail "), lt, slash, N("r"), gt}},
      {"text keeps its quotes",
       R"(<a>say "hi" or 'x"</a>)",
       {lt, N("a"), gt, V(R"(say "hi" or 'x")"), lt, slash, N("a"), gt}},
      {"a less-than inside quoted text belongs to the text",
       R"(<a>x "<b>" y</a>)",
       {lt, N("a"), gt, V(R"(x "<b>" y)"), lt, slash, N("a"), gt}},
      {"a greater-than in text is a text byte",
       "<a>>x > y</a>",
       {lt, N("a"), gt, V(">x > y"), lt, slash, N("a"), gt}},
      {"an unclosed quote in text runs to the end, which drops the text",
       "<a>it's</a>",
       {lt, N("a"), gt}},
      {"bytes 128-255 in values and text",
       "<a b=\"\x80\xFF\">\xC3\xA9 \xFE</a>",
       {lt, N("a"), N("b"), eq, dq, V("\x80\xFF"), dq, gt, V("\xC3\xA9 \xFE"), lt, slash, N("a"),
        gt}},
      {"bytes 128-255 in a tag are single tokens",
       "<a\xE9"
       "b \xFF/>",
       {lt, N("a"), C(0xE9), N("b"), C(0xFF), slash, gt}},
      {"a comment body is skipped up to the first greater-than",
       R"(<!-- "q' <c -- -->)",
       {lt, C('!'), C('-'), C('-'), gt}},
      {"text after a comment is read as tag tokens",
       R"(<a><!-- x --> text "v"</a>)",
       {lt, N("a"), gt, lt, C('!'), C('-'), C('-'), gt, N("text"), dq, V("v"), dq, lt, slash,
        N("a"), gt}},
      {"a quote in a comment opens no value",
       R"(<!-- ' --><a b="v"/>)",
       {lt, C('!'), C('-'), C('-'), gt, lt, N("a"), N("b"), eq, dq, V("v"), dq, slash, gt}},
      {"the end of input drops the text being collected", "<a>abc", {lt, N("a"), gt}},
      {"the end of input drops a name", "<abc", {lt}},
      {"the end of input drops a value", R"(<a b="xyz)", {lt, N("a"), N("b"), eq, dq}},
      {"the end of input inside a comment", "<!-- abc", {lt, C('!'), C('-'), C('-')}},
      {"text after the last element is dropped", "<a/>tail", {lt, N("a"), slash, gt}},
      {"a byte 0 after a name", "<a\0b/>"s, {lt, N("a")}},
      {"a byte 0 in a tag", "<\0a/>"s, {lt}},
      {"a byte 0 in text is left out",
       "<a>x\0y</a>"s,
       {lt, N("a"), gt, V("xy"), lt, slash, N("a"), gt}},
      {"empty input", "", {}},
      {"whitespace only", " \r\n\t ", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Tokenize(c.input), c.expected);
    // Every byte on a block boundary, and boundaries in between.
    EXPECT_EQ(Tokenize(c.input, 1), c.expected);
    EXPECT_EQ(Tokenize(c.input, 5), c.expected);
  }
}

TEST(XmlLexer, EndOfInputStays) {
  for (const char* input : {"<abc", "<a>abc", "<a b=\"x", "<!-- x", "<a>"}) {
    SCOPED_TRACE(input);
    Tokenize(input, 1024);
    EXPECT_EQ(XmlLexer::State().pendingKind, TOKEN_NONE);
    ChunkStream empty("", 1024);
    SharedString* value = nullptr;
    EXPECT_EQ(XmlLexer::NextToken(&value, empty), 0);
    EXPECT_EQ(XmlLexer::NextToken(&value, empty), 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_FALSE(XmlLexer::MemoryFailed());
  }
}

TEST(XmlLexer, ByteZeroInATagIsAToken) {
  XmlLexer::ResetLexer();
  ChunkStream stream("<\0b>"s, 1024);
  SharedString* value = nullptr;
  EXPECT_EQ(XmlLexer::NextToken(&value, stream), '<');
  EXPECT_EQ(XmlLexer::NextToken(&value, stream), 0);
  // Not the end: the bytes after it still come.
  EXPECT_EQ(XmlLexer::NextToken(&value, stream), TOKEN_NAME);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value->CStr(), "b");
  delete value;
  EXPECT_EQ(XmlLexer::NextToken(&value, stream), '>');
  EXPECT_EQ(XmlLexer::NextToken(&value, stream), 0);
  EXPECT_EQ(stream.requests.size(), 2u);
}

// Each unit holds every kind of token; its odd length puts the block boundaries at every offset
// within it across the document.
TEST(XmlLexer, DocumentOfManyBlocksTokenisesAsItsUnits) {
  const std::string unit =
      "<item id=\"k1\" name='x y' >\n  some text > \"q<\" \xE9 \n</item>"
      "<e a=''/><!-- c \"' < --><t>\t </t>";
  ASSERT_EQ(unit.size() % 2, 1u);
  const std::vector<Token> unitTokens = Tokenize(unit);
  ASSERT_GT(unitTokens.size(), 30u);

  std::string document;
  std::vector<Token> expected;
  while (document.size() < unit.size() * 1024 + 1) {
    document += unit;
    expected.insert(expected.end(), unitTokens.begin(), unitTokens.end());
  }
  EXPECT_EQ(Tokenize(document), expected);
  EXPECT_EQ(Tokenize(document, 1000), expected);
}

TEST(XmlLexer, TokensLongerThanABlock) {
  const std::string name(3000, 'n');
  const std::string value = std::string(1500, ' ') + std::string(1500, 'v');
  const std::string text = std::string(1500, '\n') + std::string(2000, 't') + "\r\n";
  const std::string document = "<" + name + " a=\"" + value + "\">" + text + "</" + name + ">";
  const std::vector<Token> expected = {C('<'), N(name), N("a"), C('='), C('"'),  V(value), C('"'),
                                       C('>'), V(text), C('<'), C('/'), N(name), C('>')};
  EXPECT_EQ(Tokenize(document), expected);
  XmlLexer::ResetLexer();
  ChunkStream stream(document, 1024);
  EXPECT_EQ(Collect(stream, 100), expected);
  // One Read per block, and the one that finds the end.
  EXPECT_EQ(stream.requests.size(), (document.size() + 1023) / 1024 + 1);
}

TEST(XmlLexer, SkipModeKeepsTextModeAndQuotes) {
  XmlLexer::ResetLexer();
  ChunkStream stream(R"(<a><!-- "x' <y --> z)", 1024);
  SharedString* value = nullptr;
  for (const int32_t kind : {int32_t{'<'}, TOKEN_NAME, int32_t{'>'}, int32_t{'<'}, int32_t{'!'},
                             int32_t{'-'}, int32_t{'-'}}) {
    EXPECT_EQ(XmlLexer::NextToken(&value, stream), kind);
    delete value;
  }
  XmlLexer::BeginSkip();
  EXPECT_EQ(XmlLexer::NextToken(&value, stream), '>');
  EXPECT_TRUE(XmlLexer::State().skipMode);
  EXPECT_FALSE(XmlLexer::State().textMode);
  EXPECT_FALSE(XmlLexer::State().inQuotes);
  XmlLexer::EndSkip();
  EXPECT_FALSE(XmlLexer::State().skipMode);
  EXPECT_EQ(XmlLexer::NextToken(&value, stream), 0);  // "z" is a name, dropped at the end
}

TEST(XmlLexer, ResetLexerStartsAFreshDocument) {
  // Leave the state mid-document: a name pending, inside quotes, in skip mode, bytes buffered.
  XmlLexer::ResetLexer();
  ChunkStream first(R"(<a"b c d e f)", 1024);
  SharedString* value = nullptr;
  EXPECT_EQ(XmlLexer::NextToken(&value, first), '<');
  EXPECT_EQ(XmlLexer::NextToken(&value, first), TOKEN_NAME);
  delete value;
  XmlLexer::BeginSkip();
  ASSERT_EQ(XmlLexer::State().pendingKind, TOKEN_NAME);
  ASSERT_TRUE(XmlLexer::State().inQuotes);

  XmlLexer::ResetLexer();
  const XmlLexerState& s = XmlLexer::State();
  EXPECT_EQ(s.pendingKind, TOKEN_NONE);
  EXPECT_EQ(s.currentChar, 0);
  EXPECT_FALSE(s.textMode);
  EXPECT_FALSE(s.inQuotes);
  EXPECT_FALSE(s.skipMode);
  EXPECT_FALSE(s.skipBlanks);
  EXPECT_EQ(s.bufferFill, 0);
  EXPECT_EQ(s.bufferPos, 0);
  ChunkStream second("<x y='1'/>", 1024);
  EXPECT_EQ(Collect(second, 100), (std::vector<Token>{C('<'), N("x"), N("y"), C('='), C('\''),
                                                      V("1"), C('\''), C('/'), C('>')}));
}

TEST(XmlLexer, ResetBufferDropsTheBufferedBytes) {
  XmlLexer::ResetLexer();
  ChunkStream stream("<a/><b/>", 4);
  SharedString* value = nullptr;
  EXPECT_EQ(XmlLexer::NextToken(&value, stream), '<');
  XmlLexer::ResetBuffer();
  EXPECT_EQ(Collect(stream, 100), (std::vector<Token>{C('<'), N("b"), C('/'), C('>')}));
}

// A stream that reports more bytes than it was asked for, then an error.
class OverreportingStream : public ChunkStream {
 public:
  using ChunkStream::ChunkStream;
  int32_t Read(void* buffer, int32_t length) override {
    const int32_t n = ChunkStream::Read(buffer, length);
    return n == 0 ? -5 : 5000;
  }
};

TEST(XmlLexer, MisbehavingStreamsAndSlots) {
  XmlLexer::ResetLexer();
  OverreportingStream stream("<a/>" + std::string(1020, ' ') + "<b/>", 1024);
  // Only the block is read: "<b/>" comes with the second Read, and the error ends the input.
  EXPECT_EQ(Collect(stream, 100),
            (std::vector<Token>{C('<'), N("a"), C('/'), C('>'), C('<'), N("b"), C('/'), C('>')}));
  EXPECT_EQ(stream.requests.size(), 3u);

  XmlLexer::ResetLexer();
  ChunkStream other("<a>", 1024);
  EXPECT_EQ(XmlLexer::NextToken(nullptr, other), 0);
  EXPECT_TRUE(other.requests.empty());
}

TEST(XmlLexer, MemoryFailureDropsTheTokenAndEndsTheInput) {
  const std::string document = "<a name=\"v\">\n  " + std::string(600, 't') + "</a><b c='" +
                               std::string(300, 'w') + "'>  x</b>";
  const std::vector<Token> expected = Tokenize(document, 7);
  ASSERT_EQ(expected.size(), 26u);
  const long live = memory_faults::LiveBlocks();
  test::AllocationSweep sweep(2000);
  while (sweep.Next()) {
    SCOPED_TRACE(sweep.Run());
    XmlLexer::ResetLexer();
    ChunkStream stream(document, 7);
    sweep.Arm();
    const std::vector<Token> tokens = Collect(stream, 100);
    const bool fired = sweep.Disarm();
    EXPECT_EQ(XmlLexer::MemoryFailed(), fired);
    // Every token before the failure is whole; the one that failed is dropped.
    ASSERT_LE(tokens.size(), expected.size());
    EXPECT_TRUE(std::equal(tokens.begin(), tokens.end(), expected.begin()));
    if (fired) {
      EXPECT_LT(tokens.size(), expected.size());
    } else {
      EXPECT_EQ(tokens, expected);
    }
    EXPECT_EQ(memory_faults::LiveBlocks(), live);
  }
  EXPECT_TRUE(sweep.Completed());
}

TEST(XmlLexer, MemoryFailureLastsUntilResetLexer) {
  XmlLexer::ResetLexer();
  ChunkStream stream("<abc/><d/>", 1024);
  SharedString* value = nullptr;
  memory_faults::FailAfter(0);
  EXPECT_EQ(XmlLexer::NextToken(&value, stream), '<');
  EXPECT_EQ(XmlLexer::NextToken(&value, stream), 0);
  EXPECT_TRUE(memory_faults::Fired());
  memory_faults::Disable();
  EXPECT_EQ(value, nullptr);
  EXPECT_TRUE(XmlLexer::MemoryFailed());
  EXPECT_EQ(XmlLexer::NextToken(&value, stream), 0);
  EXPECT_EQ(value, nullptr);
  XmlLexer::ResetLexer();
  EXPECT_FALSE(XmlLexer::MemoryFailed());
  EXPECT_EQ(Tokenize("<d/>"), (std::vector<Token>{C('<'), N("d"), C('/'), C('>')}));
}

// The tokens of a document with the line and column where each begins, "kind@line:column", the
// end of input as "end@...". Comments are skipped as Collect skips them.
std::vector<std::string> TokenPositions(const std::string& input, int32_t chunk,
                                        bool inPlace = false) {
  XmlLexer::ResetLexer();
  ChunkStream copying(input, chunk);
  InPlaceStream inPlaceStream(input, chunk);
  InputStream& stream = inPlace ? static_cast<InputStream&>(inPlaceStream) : copying;
  std::vector<std::string> tokens;
  std::string recent;  // the last four single-byte tokens, to see "<!--"
  for (std::size_t n = 0; n < 2 * input.size() + 2; ++n) {
    SharedString* value = nullptr;
    const int32_t kind = XmlLexer::NextToken(&value, stream);
    const XmlLexerState& s = XmlLexer::State();
    const std::string at = "@" + std::to_string(s.tokenLine) + ":" + std::to_string(s.tokenColumn);
    if (kind == 0) {
      tokens.push_back("end" + at);
      break;
    }
    if (value != nullptr) {
      tokens.push_back((kind == TOKEN_NAME ? "N(" : "V(") + std::string(value->CStr()) + ")" + at);
      delete value;
      recent.clear();
      continue;
    }
    tokens.push_back(std::string(1, static_cast<char>(kind)) + at);
    if (s.skipMode && kind == '>') XmlLexer::EndSkip();
    recent = (recent + static_cast<char>(kind)).substr(recent.size() >= 3 ? recent.size() - 3 : 0);
    if (recent == "<!--") XmlLexer::BeginSkip();
  }
  return tokens;
}

TEST(XmlLexer, TracksWhereEachTokenBegins) {
  std::string manyLines;
  for (int i = 0; i < 1500; ++i) manyLines += "<a/>\n";
  const struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> expected;
  } kCases[] = {
      {"names, values and punctuation over two lines",
       "<a\n  b='v'/>",
       {"<@1:1", "N(a)@1:2", "N(b)@2:3", "=@2:4", "'@2:5", "V(v)@2:6", "'@2:7", "/@2:8", ">@2:9",
        "end@2:10"}},
      {"text begins after its leading whitespace; a carriage return is a column",
       "<a>\r\n  x y\r\n</a>\n",
       {"<@1:1", "N(a)@1:2", ">@1:3", "V(\r\n  x y\r\n)@2:3", "<@3:1", "/@3:2", "N(a)@3:3", ">@3:4",
        "end@4:1"}},
      {"a comment over several lines ends at its greater-than",
       "<!--\n<x '\n-->\n<b/>",
       {"<@1:1", "!@1:2", "-@1:3", "-@1:4", ">@3:3", "<@4:1", "N(b)@4:2", "/@4:3", ">@4:4",
        "end@4:5"}},
      {"empty input ends at the first column", "", {"end@1:1"}},
      {"input of line feeds ends on the line after them", "\n\n", {"end@3:1"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TokenPositions(c.input, 1024), c.expected);
    EXPECT_EQ(TokenPositions(c.input, 1), c.expected);
  }
  // Lines are counted across block boundaries.
  for (const int32_t chunk : {1024, 7}) {
    const std::vector<std::string> tokens = TokenPositions(manyLines, chunk);
    ASSERT_EQ(tokens.size(), 4u * 1500 + 1);
    EXPECT_EQ(tokens[4 * 1499], "<@1500:1");
    EXPECT_EQ(tokens.back(), "end@1501:1");
  }
}

// The lexer consumes whole runs of bytes (a name, a quoted value, a text, whitespace, a comment
// body) at once within its buffer. Read one byte per block, no run can span more than one byte,
// so both reads must give the same tokens, strings and positions, also where runs meet the
// block boundaries, hold line feeds or bytes 0, or open with long whitespace.
TEST(XmlLexer, RunsGiveWhatSingleBytesGive) {
  std::string document;
  for (const std::size_t n : {1u, 2u, 255u, 256u, 257u, 600u, 1023u, 1024u, 1025u}) {
    const std::string value = std::string(n, 'v') + "\n<>" + std::string(n % 7, 'w');
    document += "<n" + std::string(n, 'a') + " k" + std::to_string(n) + "=\"" + value +
                "\"\n  j='" + std::string(n, ' ') + "'>" + std::string(n, ' ') + "\n text \"q<\" " +
                std::string(n, 't') + "\r\n</n><!--" + std::string(n, '-') + "\n'\"--><e/>\n";
    document += std::string(n % 13, '\n');
  }
  document += std::string("<z v=\"a\0b\0\">x\0y</z><w v='\0'/>", 28);
  const std::vector<std::string> bytewise = TokenPositions(document, 1);
  ASSERT_GT(bytewise.size(), 200u);
  EXPECT_EQ(TokenPositions(document, 1024), bytewise);
  EXPECT_EQ(TokenPositions(document, 333), bytewise);
  // Blocks scanned where the stream holds them, smaller and larger than the lexer's own.
  for (const int32_t chunk : {1, 333, 5000, 1 << 20}) {
    EXPECT_EQ(TokenPositions(document, chunk, true), bytewise) << chunk;
  }
}

TEST(XmlLexer, PositionOfTheByteReadLast) {
  XmlLexer::ResetLexer();
  EXPECT_EQ(XmlLexer::State().line, 1);
  EXPECT_EQ(XmlLexer::State().column, 0);
  ChunkStream stream("<ab\n cd>", 1024);
  SharedString* value = nullptr;
  EXPECT_EQ(XmlLexer::NextToken(&value, stream), '<');
  EXPECT_EQ(XmlLexer::NextToken(&value, stream), TOKEN_NAME);
  delete value;
  // The name ended at the line feed, read but not consumed yet.
  EXPECT_EQ(XmlLexer::State().line, 1);
  EXPECT_EQ(XmlLexer::State().column, 4);
  EXPECT_EQ(XmlLexer::NextToken(&value, stream), TOKEN_NAME);
  delete value;
  EXPECT_EQ(XmlLexer::State().line, 2);
  EXPECT_EQ(XmlLexer::State().column, 4);
  EXPECT_EQ(XmlLexer::State().tokenColumn, 2);
  XmlLexer::ResetLexer();
  EXPECT_EQ(XmlLexer::State().line, 1);
  EXPECT_EQ(XmlLexer::State().column, 0);
  EXPECT_EQ(XmlLexer::State().tokenLine, 1);
  EXPECT_EQ(XmlLexer::State().tokenColumn, 1);
}

// The lexer fields a token can change.
std::vector<int32_t> StateFields() {
  const XmlLexerState& s = XmlLexer::State();
  return {s.pendingKind, s.currentChar, s.textMode, s.inQuotes, s.skipMode,  s.skipBlanks,
          s.bufferFill,  s.bufferPos,   s.line,     s.column,   s.tokenLine, s.tokenColumn};
}

// A step that takes several tokens at once, after the first lead tokens of input: step returns
// the tokens it took, none when it refused. A refused step changes nothing; a step taken leaves
// the lexer exactly as reading its tokens one by one does; what follows reads the same either
// way (the lexer's state is the process's: each stream is read to its end before the other
// begins).
void ExpectStepIsItsTokens(const std::string& input, std::size_t lead,
                           const std::function<std::vector<Token>()>& step,
                           const std::string& what) {
  const auto open = [&](MemoryStream& stream) {
    XmlLexer::ResetLexer();
    EXPECT_EQ(stream.Write(input.data(), static_cast<int32_t>(input.size())),
              static_cast<int32_t>(input.size()));
    stream.Rewind();
    Collect(stream, lead);
  };
  MemoryStream stepStream(static_cast<uint32_t>(input.size()), nullptr);
  open(stepStream);
  const std::vector<int32_t> before = StateFields();
  const std::vector<Token> taken = step();
  if (taken.empty()) {
    EXPECT_EQ(StateFields(), before) << what;
  }
  const std::vector<int32_t> after = StateFields();
  const std::vector<Token> rest = Collect(stepStream, 100);

  MemoryStream tokenStream(static_cast<uint32_t>(input.size()), nullptr);
  open(tokenStream);
  EXPECT_EQ(Collect(tokenStream, taken.size()), taken) << what;
  EXPECT_EQ(StateFields(), after) << what;
  EXPECT_EQ(Collect(tokenStream, 100), rest) << what;
}

// A plain attribute taken in one step gives the strings and leaves the lexer exactly as its five
// (or, empty, four) tokens do; anything else is refused without a change, and the tokens then
// come as ever.
TEST(XmlLexer, PlainAttributeIsItsTokens) {
  const std::string pad(1000, ' ');
  const struct Case {
    std::string before;  // after "<e"
    std::string attribute;
    bool plain;
  } cases[] = {
      {"", " a=\"1\"", true},
      {"", " uuid='x y<z>/=&'", true},
      {"", "\t\r k \t= \r\"v\"", true},
      {"", " a=\"\"", true},
      {"", " 9k-_z='1'", true},
      {" a=\"1\"", " b=\"2\"", true},  // after a closing quote
      {" a=\"1\"", "b=\"2\"", true},   // no whitespace in between
      {"", "/>", false},
      {"", " a=\"x'y\"", false},  // the other quote ends the value
      {"", " a=\"1'", false},
      {"", " a=\"l\nm\"", false},
      {"", "\n a=\"1\"", false},
      {"", " a=\"x\0y\""s, false},
      {"", " _a=\"1\"", false},
      {"", " a=1", false},
      {"", " a />", false},
      {"", " a=\"" + std::string(1100, 'x') + "\"", false},
      {"", " a=\"" + std::string(47, 'x') + "\"", true},  // several 16-byte steps
      {"", " a='" + std::string(20, 'x') + "\"" + std::string(20, 'x') + "'", false},
      {"", " a=\"" + std::string(20, 'x') + "'" + std::string(20, 'x') + "\"", false},
      {"", " a=\"" + std::string(17, 'x') + "\n\"", false},
      {"", " a=\"" + std::string(32, 'x') + "\0\""s, false},
      {pad + "    ", "a=\"" + std::string(14, 'x') + "\"",
       true},  // closes at the block's last byte
      {pad + "     ", "a=\"" + std::string(14, 'x') + "\"", false},  // closes in the next block
  };
  for (const Case& c : cases) {
    // "<", the name, and the tokens of the attribute before the one under test.
    const std::size_t lead = c.before.find('=') == std::string::npos ? 2 : 7;
    const auto step = [&c] {
      StringBuffer* name = nullptr;
      StringBuffer* value = nullptr;
      int32_t quote = 0;
      const bool plain = XmlLexer::NextPlainAttribute(&name, &value, &quote);
      EXPECT_EQ(plain, c.plain) << c.attribute;
      if (!plain) return std::vector<Token>();
      std::vector<Token> taken = {N(SharedString::Adopt(name).CStr()), C('='), C(quote)};
      if (value != nullptr) taken.push_back(V(SharedString::Adopt(value).CStr()));
      taken.push_back(C(quote));
      return taken;
    };
    ExpectStepIsItsTokens("<e" + c.before + c.attribute + "/>", lead, step, c.attribute);
  }
}

// The plain start of a tag, or a plain end tag, taken in one step leaves the lexer exactly as its
// tokens do; anything else is refused without a change.
TEST(XmlLexer, PlainTagIsItsTokens) {
  const std::string pad(1016, ' ');
  const struct Case {
    std::string content;  // after "<r>"
    bool endAllowed;
    int32_t taken;  // 0, TOKEN_NAME or '/'
  } cases[] = {
      {"<a/>", true, TOKEN_NAME},
      {"\n  <dir k=\"v\">", true, TOKEN_NAME},
      {"\r\n\t<a-b_9\n/>", true, TOKEN_NAME},
      {"<a>", false, TOKEN_NAME},
      {"\n\n  </r>", true, '/'},
      {"</r-1>", true, '/'},
      {"</r>", false, 0},  // no element to close
      {"</r >", true, 0},
      {"</ r>", true, 0},
      {"< a/>", true, 0},
      {"<_a/>", true, 0},
      {"<a\"b\"/>", true, 0},
      {"<!-- c -->", true, 0},
      {"<?p?>", true, 0},
      {"text<a/>", true, 0},
      {" \0<a/>"s, true, 0},
      {"<Az09_-azAZ90-_" + std::string(30, 'q') + " k=\"v\"/>", true, TOKEN_NAME},
      {"</" + std::string(40, 'Q') + ">", true, '/'},
      {"<" + std::string(17, 'a') + "@b/>", true, 0},  // no name byte, met 16 bytes on
      {"<" + std::string(18, 'a') + "[b/>", true, 0},
      {"<" + std::string(19, 'a') + "`b/>", true, 0},
      {"<" + std::string(20, 'a') + "{b/>", true, 0},
      {"<" + std::string(21, 'a') + ":b/>", true, 0},
      {"<" + std::string(22, 'a') + ".b/>", true, 0},
      {"<" + std::string(23, 'a') + "\x80" + "b/>", true, 0},
      {"<" + std::string(24, 'a') + "\xc1" + "b/>", true, 0},
      {"<" + std::string(25, 'a') + "\x1a" + "b/>", true, 0},
      {"<" + std::string(17, 'a') + "/>", true, TOKEN_NAME},
      {pad + "<abc/>", true, TOKEN_NAME},  // the name ends at the block's last byte
      {pad + "<abcd/>", true, 0},          // and in the next block
      {pad + "</abc>", true, 0},
  };
  for (const Case& c : cases) {
    const auto step = [&c] {
      StringBuffer* name = nullptr;
      const int32_t taken = XmlLexer::NextPlainTag(c.endAllowed, &name);
      EXPECT_EQ(taken, c.taken) << c.content;
      if (taken == TOKEN_NAME)
        return std::vector<Token>{C('<'), N(SharedString::Adopt(name).CStr())};
      if (taken != '/') return std::vector<Token>();
      const std::size_t lt = c.content.find('<');
      return std::vector<Token>{C('<'), C('/'),
                                N(c.content.substr(lt + 2, c.content.find('>') - lt - 2)), C('>')};
    };
    ExpectStepIsItsTokens("<r>" + c.content + "</r>", 3, step, c.content);
  }
}

// The plain end of a start tag taken in one step leaves the lexer exactly as its tokens do;
// anything else is refused without a change.
TEST(XmlLexer, PlainTagEndIsItsTokens) {
  const std::string pad(1014, ' ');
  const struct Case {
    std::string tag;  // the start tag up to its end
    std::string end;
    int32_t taken;  // 0, '/' or '>'
  } cases[] = {
      {"<e a=\"1\"", "/>", '/'},
      {"<e a=\"1\"", ">", '>'},
      {"<e a=\"1\"", " \t\r/>", '/'},
      {"<e a='1'", "  >", '>'},
      {"<e", " />", '/'},  // after the name, the whitespace that ended it pending
      {"<e", "\t>", '>'},
      {"<e", "/>", 0},  // the byte that ended the name is pending
      {"<e", ">", 0},
      {"<e a=\"1\"", "\n/>", 0},
      {"<e a=\"1\"", "/ >", 0},
      {"<e a=\"1\"", " b=\"2\"/>", 0},
      {"<e a=\"1\"", "?>", 0},
      {"<e a=\"1\"" + pad, "/>", '/'},      // the greater-than is the block's last byte
      {"<e a=\"1\"" + pad + " ", "/>", 0},  // and the next block's first
      {"<e a=\"1\"" + pad + " ", ">", '>'},
  };
  for (const Case& c : cases) {
    // "<", the name, and the tokens of the attribute, if any.
    const std::size_t lead = c.tag.find('=') == std::string::npos ? 2 : 7;
    const auto step = [&c] {
      const int32_t taken = XmlLexer::NextPlainTagEnd();
      EXPECT_EQ(taken, c.taken) << c.end;
      if (taken == '/') return std::vector<Token>{C('/'), C('>')};
      if (taken == '>') return std::vector<Token>{C('>')};
      return std::vector<Token>();
    };
    ExpectStepIsItsTokens(c.tag + c.end + "</e>", lead, step, c.end);
  }
}

// The tokens of the parts of a plain tag that TakePlainTag takes: the start with its first
// `attributes` attributes, and its end when withEnd.
std::vector<Token> PlainTagTokens(const PlainTag& tag, uint32_t attributes, bool withEnd) {
  const auto text = [](const PlainText& part) { return std::string(part.bytes, part.length); };
  std::vector<Token> tokens = {C('<'), N(text(tag.name))};
  for (uint32_t i = 0; i < attributes; ++i) {
    const int32_t quote = static_cast<unsigned char>(tag.values[i].bytes[-1]);
    tokens.insert(tokens.end(), {N(text(tag.names[i])), C('='), C(quote)});
    if (tag.values[i].length != 0) tokens.push_back(V(text(tag.values[i])));
    tokens.push_back(C(quote));
  }
  if (withEnd && tag.end == '/') tokens.insert(tokens.end(), {C('/'), C('>')});
  if (withEnd && tag.end == '>') tokens.push_back(C('>'));
  return tokens;
}

// A plain tag found whole and taken, or taken in part, leaves the lexer exactly as its tokens
// do; a plain end tag is taken as it is found; anything else is refused without a change.
TEST(XmlLexer, PlainTagFoundWholeIsItsTokens) {
  std::string many;
  for (int i = 0; i < 17; ++i) many += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
  const std::string pad(1000, ' ');
  const struct Case {
    std::string content;  // after "<r>"
    bool endAllowed;
    int32_t found;       // 0, TOKEN_NAME or '/'
    int32_t attributes;  // found after the name; -1 where the block boundary decides
    int32_t end;         // 0, '/' or '>'
  } cases[] = {
      {"\n  <file uuid=\"1\" type='VIRT' attr=\"user\" path=\"Y:\\p\"/>", true, TOKEN_NAME, 4, '/'},
      {"\r\n\t<a>", true, TOKEN_NAME, 0, '>'},
      {"<a/>", true, TOKEN_NAME, 0, '/'},
      {"<a \t/>", true, TOKEN_NAME, 0, '/'},
      {"<a\n b=\"1\"/>", true, TOKEN_NAME, 0, 0},  // a line feed after the name
      {"<a b=\"1\"\n c=\"2\"/>", true, TOKEN_NAME, 1, 0},
      {"<a b=\"1\" c \t= '2' d=\"\"\r>", true, TOKEN_NAME, 3, '>'},
      {"<a b=\"1\"c='2'/>", true, TOKEN_NAME, 2, '/'},
      {"<a/ >", true, TOKEN_NAME, 0, 0},
      {"<a b=\"x'y\"/>", true, TOKEN_NAME, 0, 0},
      {"<a b=\"1\" c:d=\"2\"/>", true, TOKEN_NAME, 1, 0},
      {"<a b=\"1\" c=\"2\0\"/>"s, true, TOKEN_NAME, 1, 0},
      {"<a b=\"1\" _c=\"2\"/>", true, TOKEN_NAME, 1, 0},
      {"<a b=\"1\" / >", true, TOKEN_NAME, 1, 0},
      {"<a" + many + "/>", true, TOKEN_NAME, 16, 0},
      {"<a" + many.substr(0, many.rfind(' ')) + ">", true, TOKEN_NAME, 16, '>'},
      {"\n\n  </r>", true, '/', 0, 0},
      {"</r>", false, 0, 0, 0},
      {"</r >", true, 0, 0, 0},
      {"<!-- c -->", true, 0, 0, 0},
      {"<?p?>", true, 0, 0, 0},
      {"text<a/>", true, 0, 0, 0},
      {"< a/>", true, 0, 0, 0},
      {"<a\xE9/>", true, 0, 0, 0},
      {"<a\"b\"/>", true, 0, 0, 0},
      {pad + "<a b=\"1\" c=\"2\" d=\"3\" e=\"4\" f=\"5\"/>", true, TOKEN_NAME, -1, 0},
      {pad + "  <a b=\"1\" c=\"2\" d=\"3\" e=\"4\" f=\"5\"/>", true, TOKEN_NAME, -1, 0},
      {std::string(1018, ' ') + "<abcd/>", true, 0, 0, 0},  // the name reaches the next block
  };
  for (const Case& c : cases) {
    // All of what was found, and, where there are several attributes, the first one only.
    for (const bool whole : {true, false}) {
      const auto step = [&c, whole] {
        PlainTag tag;
        tag.expectedCount = 0;
        const int32_t found = XmlLexer::ScanPlainTag(c.endAllowed, &tag);
        EXPECT_EQ(found, c.found) << c.content;
        if (found == '/') {
          const std::size_t lt = c.content.find('<');
          return std::vector<Token>{
              C('<'), C('/'), N(c.content.substr(lt + 2, c.content.find('>') - lt - 2)), C('>')};
        }
        if (found != TOKEN_NAME) return std::vector<Token>();
        if (c.attributes >= 0) {
          EXPECT_EQ(tag.attributes, static_cast<uint32_t>(c.attributes)) << c.content;
          EXPECT_EQ(tag.end, c.end) << c.content;
        }
        const uint32_t attributes = whole || tag.attributes == 0 ? tag.attributes : 1;
        const bool withEnd = whole && tag.end != 0;
        XmlLexer::TakePlainTag(tag, attributes, withEnd);
        return PlainTagTokens(tag, attributes, withEnd);
      };
      ExpectStepIsItsTokens("<r>" + c.content + "</r>", 3, step, c.content);
    }
  }
}

// The names given as expected are told apart from others, their prefixes and extensions
// included; the names found are the same either way.
TEST(XmlLexer, PlainTagTellsTheExpectedNames) {
  const std::string input = "<r><f uuid=\"1\" type=\"2\" attr=\"3\" path=\"4\" ext=\"5\"/></r>";
  XmlLexer::ResetLexer();
  MemoryStream stream(static_cast<uint32_t>(input.size()), nullptr);
  static_cast<void>(stream.Write(input.data(), static_cast<int32_t>(input.size())));
  stream.Rewind();
  Collect(stream, 3);
  PlainTag tag;
  const char* const expected[] = {"uuid", "typ", "attrs", "x", "ext"};
  for (uint32_t i = 0; i < 4; ++i) tag.expected[i] = expected[i];
  tag.expectedCount = 4;
  ASSERT_EQ(XmlLexer::ScanPlainTag(true, &tag), TOKEN_NAME);
  ASSERT_EQ(tag.attributes, 5u);
  const bool asExpected[] = {true, false, false, false, false};
  const char* const names[] = {"uuid", "type", "attr", "path", "ext"};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(tag.asExpected[i], asExpected[i]) << i;
    EXPECT_EQ(std::string(tag.names[i].bytes, tag.names[i].length), names[i]);
  }
}

// Memory for the strings that runs out refuses the attribute and changes nothing.
TEST(XmlLexer, PlainAttributeWithoutMemoryIsRefused) {
  const std::string input = "<e uuid=\"" + std::string(40, 'u') + "\"/>";
  test::AllocationSweep sweep;
  while (sweep.Next()) {
    XmlLexer::ResetLexer();
    MemoryStream stream(static_cast<uint32_t>(input.size()), nullptr);
    static_cast<void>(stream.Write(input.data(), static_cast<int32_t>(input.size())));
    stream.Rewind();
    Collect(stream, 2);
    const std::vector<int32_t> before = StateFields();
    StringBuffer* name = nullptr;
    StringBuffer* value = nullptr;
    int32_t quote = 0;
    sweep.Arm();
    const bool plain = XmlLexer::NextPlainAttribute(&name, &value, &quote);
    const bool failed = sweep.Disarm();
    EXPECT_EQ(plain, !failed);
    if (plain) {
      EXPECT_STREQ(SharedString::Adopt(name).CStr(), "uuid");
      EXPECT_EQ(SharedString::Adopt(value).Length(), 40u);
    } else {
      EXPECT_EQ(StateFields(), before);
      EXPECT_FALSE(XmlLexer::MemoryFailed());
    }
  }
  EXPECT_TRUE(sweep.Completed());
}

}  // namespace
}  // namespace cncfs
