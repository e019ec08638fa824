// XmlLexer: a character-driven tokenizer over a 1024-byte buffer, or over the blocks of a stream
// that reads in place (the file window a description is read through), scanned where they lie.
//
// Two paths give the same tokens. NextTokenBlock follows the rules byte by byte: it fetches one
// byte at a time (FetchByte) and consumes runs of bytes that take the same step together
// (ConsumeRun), and it alone handles what is rare: comments, quotes in text, line feeds in tags,
// bytes 0, tokens that a refill cuts, and memory failures. The plain steps (NextPlainTag,
// NextPlainAttribute, NextPlainTagEnd, and ScanPlainTag with TakePlainTag, which find a whole
// start tag with its attributes and its end at once) take only input for which the rules leave
// no choice: names of name bytes, blanks without line feeds, values without quotes, line feeds
// or bytes 0, all within the bytes at hand. They then leave the state exactly as reading those
// tokens one by one does (position, current byte, modes, pending token, token mark), and refuse
// anything else without a change, so that the byte-by-byte path goes on from there.
#include "XmlLexer.h"

#include <cstring>
#include <new>
#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

#include "Memory.h"
#include "ShortTextTable.h"

namespace cncfs {

namespace {

constexpr XmlLexerState kInitialState = {TOKEN_NONE, 0, false, false, false, false, 0, 0, {}};

XmlLexerState g_state = kInitialState;
// Set when a token string could not be allocated; kept until ResetLexer.
bool g_memoryFailed = false;

// The small helpers below are inlined wherever they are used: a call for each byte of a tag would
// cost more than the test itself, and the link-time optimiser does not always inline them on
// its own in a large program.

// Byte classes, one bit each, looked up in one table per byte.
enum ByteClass : uint8_t {
  kWhitespace = 0x1,  // space, tab, line feed, carriage return
  kQuote = 0x2,       // double quote, apostrophe
  kNameStart = 0x4,   // ASCII letters and digits: a name may begin with either
  kNameChar = 0x8,    // a name start, underscore or hyphen
  kLessThan = 0x10,
  kGreaterThan = 0x20,
  kLineFeed = 0x40,
  kZero = 0x80,  // a byte 0, which no token string holds
};

struct ByteClasses {
  uint8_t of[256] = {};
  constexpr ByteClasses() {
    of[static_cast<unsigned char>(' ')] |= kWhitespace;
    of[static_cast<unsigned char>('\t')] |= kWhitespace;
    of[static_cast<unsigned char>('\n')] |= kWhitespace;
    of[static_cast<unsigned char>('\r')] |= kWhitespace;
    of[static_cast<unsigned char>('"')] |= kQuote;
    of[static_cast<unsigned char>('\'')] |= kQuote;
    for (int c = 0; c < 256; ++c) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        of[c] |= kNameStart | kNameChar;
      }
    }
    of[static_cast<unsigned char>('_')] |= kNameChar;
    of[static_cast<unsigned char>('-')] |= kNameChar;
    of[static_cast<unsigned char>('<')] |= kLessThan;
    of[static_cast<unsigned char>('>')] |= kGreaterThan;
    of[static_cast<unsigned char>('\n')] |= kLineFeed;
    of[0] |= kZero;
  }
};

constexpr ByteClasses kClasses;

__attribute__((always_inline)) inline bool IsWhitespace(unsigned char c) {
  return (kClasses.of[c] & kWhitespace) != 0;
}

__attribute__((always_inline)) inline bool IsQuote(unsigned char c) {
  return (kClasses.of[c] & kQuote) != 0;
}

__attribute__((always_inline)) inline bool IsNameStart(unsigned char c) {
  return (kClasses.of[c] & kNameStart) != 0;
}

__attribute__((always_inline)) inline bool IsNameChar(unsigned char c) {
  return (kClasses.of[c] & kNameChar) != 0;
}

// The token being returned begins at the byte read last.
void MarkTokenAtCurrentByte() {
  g_state.tokenLine = g_state.line;
  g_state.tokenColumn = g_state.column;
}

// The end of input stands just after the byte read last.
void MarkTokenAtEnd() {
  XmlLexerState& s = g_state;
  if (s.column != 0 && s.currentChar == '\n') {
    s.tokenLine = s.line + 1;
    s.tokenColumn = 1;
  } else {
    s.tokenLine = s.line;
    s.tokenColumn = s.column + 1;
  }
}

// The bytes of the token one NextToken call builds. While they stand together in the lexer's
// buffer they are only marked there (a span); they are copied out, into a fixed area or, for long
// tokens, a heap area that doubles as it fills, only when the buffer is about to be refilled or a
// byte 0 must be left out (no string holds one, as SharedString::Append leaves it out). Only the
// finished token becomes a string, in one block of exactly its size. It also holds the whitespace
// that opens an element text, which becomes the start of the text when one follows.
class TokenBytes {
 public:
  TokenBytes() = default;
  TokenBytes(const TokenBytes&) = delete;
  TokenBytes& operator=(const TokenBytes&) = delete;
  ~TokenBytes() { MemoryFree(heap_); }

  void Drop() {
    length_ = 0;
    spanLength_ = 0;
  }

  // Adds n buffer bytes from index first on, which follow the bytes added last when there is a
  // span; bytes 0 among them (mayHoldZero) are left out. False when memory ran out.
  bool Add(const unsigned char* buffer, int32_t first, uint32_t n, bool mayHoldZero) {
    if (mayHoldZero) {
      if (!Spill(buffer)) return false;
      return Copy(buffer + first, n, true);
    }
    if (spanLength_ != 0 && first != spanStart_ + static_cast<int32_t>(spanLength_) &&
        !Spill(buffer)) {
      return false;
    }
    if (spanLength_ == 0) spanStart_ = first;
    spanLength_ += n;
    return true;
  }
  // Copies the span out of the buffer, before the buffer is refilled.
  bool Spill(const unsigned char* buffer) {
    if (spanLength_ == 0) return true;
    const uint32_t n = spanLength_;
    spanLength_ = 0;
    return Copy(buffer + spanStart_, n, false);
  }

  // The bytes as a new string block, the caller's; the EmptyStringBuffer when nothing but bytes
  // 0 was added, as appending them leaves a string. Null when memory ran out.
  StringBuffer* Take(const unsigned char* buffer) {
    if (length_ == 0 && spanLength_ != 0) {
      return ShortTextTable::Make(reinterpret_cast<const char*>(buffer) + spanStart_, spanLength_);
    }
    if (!Spill(buffer)) return nullptr;
    if (length_ == 0) {
      StringBuffer* empty = nullptr;
      // An empty block is the shared EmptyStringBuffer, which never runs out.
      static_cast<void>(Allocate(&empty, 0));
      return empty;
    }
    return ShortTextTable::Make(Data(), length_);
  }

 private:
  static constexpr uint32_t kFixedBytes = 1024;

  char* Data() { return heap_ != nullptr ? heap_ : fixed_; }
  bool Copy(const unsigned char* bytes, uint32_t n, bool dropZeros) {
    const uint64_t needed = static_cast<uint64_t>(length_) + n + 1;
    if (needed > capacity_ && !Grow(needed)) return false;
    char* out = Data() + length_;
    if (!dropZeros) {
      std::memcpy(out, bytes, n);
      length_ += n;
      return true;
    }
    for (uint32_t i = 0; i < n; ++i) {
      *out = static_cast<char>(bytes[i]);
      out += bytes[i] != 0 ? 1 : 0;
    }
    length_ = static_cast<uint32_t>(out - Data());
    return true;
  }
  bool Grow(uint64_t needed) {
    if (needed > UINT32_MAX) return false;
    uint64_t room = 2 * static_cast<uint64_t>(capacity_);
    if (room < needed) room = needed;
    if (room > UINT32_MAX) room = UINT32_MAX;
    char* area = static_cast<char*>(MemoryAllocate(static_cast<std::size_t>(room)));
    if (area == nullptr) return false;
    std::memcpy(area, Data(), length_);
    MemoryFree(heap_);
    heap_ = area;
    capacity_ = static_cast<uint32_t>(room);
    return true;
  }

  char fixed_[kFixedBytes];
  char* heap_ = nullptr;
  uint32_t capacity_ = kFixedBytes;
  uint32_t length_ = 0;  // bytes copied out
  int32_t spanStart_ = 0;
  uint32_t spanLength_ = 0;  // bytes still in the buffer, after those copied out
};

// Makes the next byte current, reading a new block when the buffer is used up; the token's bytes
// still in the buffer are copied out first. False at the end of input, with the buffer empty, or
// when memory for the copy ran out (*outOfMemory).
inline bool FetchByte(InputStream& stream, TokenBytes& token, bool* outOfMemory) {
  XmlLexerState& s = g_state;
  if (s.bufferFill != 0) ++s.bufferPos;
  if (s.bufferPos >= s.bufferFill) {
    if (!token.Spill(s.bytes)) {
      *outOfMemory = true;
      return false;
    }
    int32_t count = 0;
    if (stream.CanReadInPlace()) {
      // The stream's own block is scanned where it lies, which is how a description file is read.
      count = stream.ReadInPlace(&s.bytes);
    } else {
      count = stream.Read(s.buffer, XmlLexerState::kBufferSize);
      s.bytes = s.buffer;
      // A stream that claims more than it was asked for still fills one block only.
      if (count > XmlLexerState::kBufferSize) count = XmlLexerState::kBufferSize;
      s.buffer[count > 0 ? count : 0] = 0;
    }
    s.bufferPos = 0;
    if (count <= 0) {
      s.bufferFill = 0;
      return false;
    }
    s.bufferFill = count;
  }
  // currentChar still holds the byte before this one: a line feed there starts a new line.
  if (s.column != 0 && s.currentChar == '\n') {
    ++s.line;
    s.column = 1;
  } else {
    ++s.column;
  }
  s.currentChar = s.bytes[s.bufferPos];
  return true;
}

// What a run of bytes is made of: the bytes that each take the same step as the current one, so
// that they can be consumed together.
enum class Run { kName, kQuoted, kText, kWhitespace, kComment };

// The end of the run that starts at first: the first byte at or after it that does not belong.
// *seen collects the classes of the run's bytes.
inline int32_t RunEnd(Run run, const unsigned char* buffer, int32_t first, int32_t fill,
                      uint8_t* seen) {
  uint8_t in = 0;    // a byte belongs when it has one of these classes
  uint8_t stop = 0;  // or, when in is 0, none of these
  switch (run) {
    case Run::kName:
      in = kNameChar;
      break;
    case Run::kWhitespace:
      in = kWhitespace;
      break;
    case Run::kQuoted:
      stop = kQuote;
      break;
    case Run::kText:
      stop = kQuote | kLessThan;
      break;
    case Run::kComment:
      stop = kGreaterThan;
      break;
  }
  int32_t end = first;
  uint8_t classes = 0;
  if (in != 0) {
    for (; end < fill && (kClasses.of[buffer[end]] & in) != 0; ++end)
      classes |= kClasses.of[buffer[end]];
  } else {
    for (; end < fill && (kClasses.of[buffer[end]] & stop) == 0; ++end)
      classes |= kClasses.of[buffer[end]];
  }
  *seen = classes;
  return end;
}

// Consumes the bytes after the current one, in the buffer, that belong to run, exactly as
// FetchByte would one by one (the current byte and the line and column move on); returns the
// index of the first of them and their count through *first and *n, and whether a byte 0 is among
// them.
inline bool ConsumeRun(Run run, int32_t* firstOut, uint32_t* n) {
  XmlLexerState& s = g_state;
  const int32_t first = s.bufferPos + 1;
  uint8_t seen = 0;
  const int32_t end = RunEnd(run, s.bytes, first, s.bufferFill, &seen);
  *firstOut = first;
  *n = static_cast<uint32_t>(end - first);
  if (end == first) return false;
  // Each byte after a line feed starts a new line, the first one of the run when the current
  // byte is a line feed; the column counts the bytes since the last line start.
  int32_t lineStart = -1;
  if (s.currentChar == '\n' && s.column != 0) {
    ++s.line;
    lineStart = first;
  }
  const unsigned char* from = s.bytes + first;
  const unsigned char* last = s.bytes + end - 1;  // a line feed there starts the next byte's line
  while ((seen & kLineFeed) != 0 && from < last) {
    const auto* feed = static_cast<const unsigned char*>(std::memchr(from, '\n', last - from));
    if (feed == nullptr) break;
    ++s.line;
    lineStart = static_cast<int32_t>(feed - s.bytes) + 1;
    from = feed + 1;
  }
  if (lineStart < 0) {
    s.column += end - first;
  } else {
    s.column = end - lineStart;
  }
  s.bufferPos = end - 1;
  s.currentChar = s.bytes[end - 1];
  return (seen & kZero) != 0;
}

// Ends the call without a token: the end of input, or a memory failure. A token this call had
// started is dropped, so none is pending any more.
int32_t EndOfTokens(bool outOfMemory) {
  if (outOfMemory) {
    g_memoryFailed = true;
    MarkTokenAtCurrentByte();
  } else {
    // A token this call started began where the token mark stands.
    if (g_state.pendingKind != TOKEN_NONE) {
      g_state.droppedLine = g_state.tokenLine;
      g_state.droppedColumn = g_state.tokenColumn;
    }
    MarkTokenAtEnd();
  }
  g_state.pendingKind = TOKEN_NONE;
  return 0;
}

}  // namespace

int32_t XmlLexer::NextToken(SharedString** value, InputStream& stream) {
  if (value == nullptr) return 0;
  *value = nullptr;
  StringBuffer* block = nullptr;
  const int32_t kind = NextTokenBlock(&block, stream);
  if (block == nullptr) return kind;
  *value = new (std::nothrow) SharedString(SharedString::Adopt(block));
  if (*value == nullptr) {
    Release(&block);
    return EndOfTokens(true);
  }
  return kind;
}

int32_t XmlLexer::NextTokenBlock(StringBuffer** value, InputStream& stream) {
  if (value == nullptr) return 0;
  *value = nullptr;
  if (g_memoryFailed) return 0;
  XmlLexerState& s = g_state;

  // The byte that ended the token returned last: returned now, or skipped with the whitespace
  // after it.
  if (s.pendingKind != TOKEN_NONE) {
    s.pendingKind = TOKEN_NONE;
    if (!IsWhitespace(s.currentChar)) {
      MarkTokenAtCurrentByte();
      return s.currentChar;
    }
    s.skipBlanks = true;
  }

  // Whitespace in element content before its first other byte is held: it becomes the start of
  // the text when a text follows, and is dropped when the content ends first. Whitespace in tags
  // is never part of a token, so it is not held.
  TokenBytes token;
  bool started = false;
  // Starts a token of kind at the current byte, keeping the held whitespace only for a text.
  const auto start = [&](int32_t kind, bool keepHeld) {
    if (started) return;
    if (!keepHeld) token.Drop();
    started = true;
    s.pendingKind = kind;
    MarkTokenAtCurrentByte();
  };
  // Adds the current byte and the bytes of its run that follow it to the token.
  const auto append = [&](Run run) {
    if (!token.Add(s.bytes, s.bufferPos, 1, s.currentChar == 0)) return false;
    int32_t first = 0;
    uint32_t n = 0;
    const bool zero = ConsumeRun(run, &first, &n);
    return n == 0 || token.Add(s.bytes, first, n, zero);
  };
  // Hands the token to the caller and returns its kind; returns byte when none was started.
  const auto finish = [&](unsigned char byte) -> int32_t {
    if (!started) {
      MarkTokenAtCurrentByte();
      return byte;
    }
    *value = token.Take(s.bytes);
    if (*value == nullptr) return EndOfTokens(true);
    return s.pendingKind;
  };

  for (;;) {
    bool outOfMemory = false;
    if (!FetchByte(stream, token, &outOfMemory)) return EndOfTokens(outOfMemory);
    const unsigned char c = s.currentChar;
    int32_t ignored = 0;
    uint32_t skipped = 0;

    if (s.skipMode) {
      if (c == '>') {
        MarkTokenAtCurrentByte();
        return c;
      }
      ConsumeRun(Run::kComment, &ignored, &skipped);
      continue;
    }
    if (s.skipBlanks) {
      if (IsWhitespace(c)) {
        ConsumeRun(Run::kWhitespace, &ignored, &skipped);
        continue;
      }
      s.skipBlanks = false;
    }

    if (s.inQuotes && !IsQuote(c)) {
      // Everything between quotes is value text, whitespace, less-than and greater-than included.
      start(TOKEN_VALUE, false);
      if (!append(Run::kQuoted)) return EndOfTokens(true);
      continue;
    }

    if (!s.inQuotes) {
      if (!s.textMode) {
        if (IsWhitespace(c)) {
          if (!started) {
            ConsumeRun(Run::kWhitespace, &ignored, &skipped);
            continue;
          }
        } else if (IsNameStart(c) || (IsNameChar(c) && started && s.pendingKind == TOKEN_NAME)) {
          start(TOKEN_NAME, false);
          if (!append(Run::kName)) return EndOfTokens(true);
          continue;
        }
      } else if (IsWhitespace(c) && !started) {
        if (!append(Run::kWhitespace)) return EndOfTokens(true);
        continue;
      }
    }

    // A delimiter: a quote, a less-than, any byte a name cannot hold, or a byte of element text.
    const bool inText = s.textMode;
    if (IsQuote(c)) s.inQuotes = !s.inQuotes;
    if (c == '<') {
      s.textMode = false;
      return finish(c);
    }
    if (!inText) {
      if (c == '>') s.textMode = true;
      return finish(c);
    }
    start(TOKEN_VALUE, true);
    // Inside quotes the text runs to the next quote, outside them to a quote or a less-than.
    if (!append(s.inQuotes ? Run::kQuoted : Run::kText)) return EndOfTokens(true);
  }
}

namespace {

// The index of the first byte from i on, below fill, that is a quote, a line feed or a byte 0;
// fill when there is none. Where the processor compares sixteen bytes at once, most of a value
// is passed that way.
__attribute__((always_inline)) inline int32_t FindValueEnd(const unsigned char* b, int32_t i,
                                                           int32_t fill) {
#if defined(__SSE2__)
  const __m128i doubleQuote = _mm_set1_epi8('"');
  const __m128i apostrophe = _mm_set1_epi8('\'');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= fill; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, doubleQuote), _mm_cmpeq_epi8(bytes, apostrophe)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed), _mm_cmpeq_epi8(bytes, zero)));
    const int found = _mm_movemask_epi8(stops);
    if (found != 0) return i + __builtin_ctz(static_cast<unsigned>(found));
  }
#endif
  while (i < fill && (kClasses.of[b[i]] & (kQuote | kLineFeed | kZero)) == 0) ++i;
  return i;
}

// The index of the first byte from i on, below fill, that no name holds (a letter, a digit, an
// underscore or a hyphen); fill when there is none. Sixteen bytes at a time where the processor
// compares them at once: a byte is a letter when, with bit 5 set, it lies in 'a'..'z', and a range
// is tested as one signed comparison after its start is moved to -128.
int32_t FindNameEnd(const unsigned char* b, int32_t i, int32_t fill) {
#if defined(__SSE2__)
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i letterStart = _mm_set1_epi8('a');
  const __m128i letterBound = _mm_set1_epi8(static_cast<char>(26 - 128));
  const __m128i digitStart = _mm_set1_epi8('0');
  const __m128i digitBound = _mm_set1_epi8(static_cast<char>(10 - 128));
  const __m128i underscore = _mm_set1_epi8('_');
  const __m128i hyphen = _mm_set1_epi8('-');
  for (; i + 16 <= fill; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i lowered = _mm_or_si128(bytes, caseBit);
    const __m128i letter =
        _mm_cmplt_epi8(_mm_xor_si128(_mm_sub_epi8(lowered, letterStart), flip), letterBound);
    const __m128i digit =
        _mm_cmplt_epi8(_mm_xor_si128(_mm_sub_epi8(bytes, digitStart), flip), digitBound);
    const __m128i other =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, underscore), _mm_cmpeq_epi8(bytes, hyphen));
    const int outside =
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), other)) ^ 0xFFFF;
    if (outside != 0) return i + __builtin_ctz(static_cast<unsigned>(outside));
  }
#endif
  while (i < fill && IsNameChar(b[i])) ++i;
  return i;
}

// The index of the first byte from i on, below fill, that is not whitespace; fill when there is
// none. *feeds counts the line feeds passed and *lineStart becomes the index after the last of
// them. Sixteen bytes at a time where the processor compares them at once: the indentation in
// front of a tag is most of the whitespace of a description.
int32_t SkipWhitespace(const unsigned char* b, int32_t i, int32_t fill, int32_t* feeds,
                       int32_t* lineStart) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  for (; i + 16 <= fill; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i feedBytes = _mm_cmpeq_epi8(bytes, lineFeed);
    const __m128i blank =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab)),
                     _mm_or_si128(feedBytes, _mm_cmpeq_epi8(bytes, carriageReturn)));
    const unsigned other = static_cast<unsigned>(_mm_movemask_epi8(blank)) ^ 0xFFFFu;
    // The line feeds before the first other byte, or in all sixteen when there is none.
    const unsigned before = other != 0 ? (other & (0u - other)) - 1 : 0xFFFFu;
    const unsigned passed = static_cast<unsigned>(_mm_movemask_epi8(feedBytes)) & before;
    if (passed != 0) {
      *lineStart = i + 32 - __builtin_clz(passed);
      for (unsigned rest = passed; rest != 0; rest &= rest - 1) ++*feeds;
    }
    if (other != 0) return i + __builtin_ctz(other);
  }
#endif
  for (; i < fill && IsWhitespace(b[i]); ++i) {
    if (b[i] == '\n') {
      ++*feeds;
      *lineStart = i + 1;
    }
  }
  return i;
}

// A byte that separates the parts of a plain tag: whitespace other than a line feed.
__attribute__((always_inline)) inline bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// The index of the first byte from i on that no name holds, at most the index of the byte 0
// that follows the buffered bytes. Byte by byte: the names of a tag are a few bytes long,
// shorter than a step of FindNameEnd.
__attribute__((always_inline)) inline int32_t ShortNameEnd(const unsigned char* b, int32_t i) {
  while (IsNameChar(b[i])) ++i;
  return i;
}

// The index of the first byte from i on that is not a blank, at most the index of the byte 0
// that follows the buffered bytes.
__attribute__((always_inline)) inline int32_t BlankEnd(const unsigned char* b, int32_t i) {
  while (IsBlank(b[i])) ++i;
  return i;
}

}  // namespace

int32_t XmlLexer::ScanPlainTag(bool endAllowed, PlainTag* tag) {
  const XmlLexerState& s = g_state;
  if (g_memoryFailed || s.bufferFill == 0 || !s.textMode || s.inQuotes || s.skipMode ||
      s.skipBlanks || s.pendingKind != TOKEN_NONE) {
    return 0;
  }
  const unsigned char* const b = s.bytes;
  const int32_t fill = s.bufferFill;
  // The line feeds from the current byte up to the tag: each byte after one starts a line.
  int32_t feeds = 0;
  int32_t lineStart = -1;
  if (s.currentChar == '\n') {
    feeds = 1;
    lineStart = s.bufferPos + 1;
  }
  int32_t i = SkipWhitespace(b, s.bufferPos + 1, fill, &feeds, &lineStart);
  if (i + 1 >= fill || b[i] != '<') return 0;
  tag->feeds = feeds;
  tag->lineStart = lineStart;
  const bool endTag = b[i + 1] == '/';
  if (endTag && !endAllowed) return 0;
  const int32_t nameStart = endTag ? i + 2 : i + 1;
  if (nameStart >= fill || !IsNameStart(b[nameStart])) return 0;
  i = ShortNameEnd(b, nameStart);
  if (i >= fill) return 0;
  tag->nameStart = nameStart;
  tag->nameEnd = i;
  tag->name = {reinterpret_cast<const char*>(b) + nameStart, static_cast<uint32_t>(i - nameStart)};
  tag->attributes = 0;
  tag->end = 0;
  if (endTag) {
    if (b[i] != '>') return 0;
    tag->endAt = i;
    TakePlainTag(*tag, 0, true);
    return '/';
  }
  // The byte that ends the name: the end of the tag, whitespace in front of its attributes or
  // its end, or a byte the parser takes token by token.
  const unsigned char after = b[i];
  if (after == '>' || (after == '/' && i + 1 < fill && b[i + 1] == '>')) {
    tag->end = after;
    tag->endAt = after == '>' ? i : i + 1;
    return TOKEN_NAME;
  }
  if (after == '/' || after == '\n') return TOKEN_NAME;
  if (!IsBlank(after)) return 0;
  // The attributes as NextPlainAttribute takes them, each from the byte after the one before.
  for (++i; tag->attributes < PlainTag::kMostAttributes;) {
    i = BlankEnd(b, i);
    if (i >= fill || !IsNameStart(b[i])) break;
    const int32_t attributeName = i;
    // A name as expected is compared as it is scanned; the comparison stops within the known
    // text, at its terminator, and within the buffered bytes, at the byte 0 after them.
    const uint32_t n = tag->attributes;
    bool asExpected = false;
    if (n < tag->expectedCount) {
      const char* const expected = tag->expected[n];
      int32_t k = 0;
      while (expected[k] != '\0' && b[i + k] == static_cast<unsigned char>(expected[k])) ++k;
      asExpected = expected[k] == '\0' && i + k < fill && !IsNameChar(b[i + k]);
      if (asExpected) i += k;
    }
    if (!asExpected) i = ShortNameEnd(b, i);
    const int32_t attributeNameEnd = i;
    i = BlankEnd(b, i);
    if (i >= fill || b[i] != '=') break;
    i = BlankEnd(b, i + 1);
    if (i >= fill || !IsQuote(b[i])) break;
    const unsigned char open = b[i];
    const int32_t valueStart = ++i;
    i = FindValueEnd(b, i, fill);
    if (i >= fill || b[i] != open) break;
    ++tag->attributes;
    tag->asExpected[n] = asExpected;
    tag->names[n] = {reinterpret_cast<const char*>(b) + attributeName,
                     static_cast<uint32_t>(attributeNameEnd - attributeName)};
    tag->values[n] = {reinterpret_cast<const char*>(b) + valueStart,
                      static_cast<uint32_t>(i - valueStart)};
    tag->closes[n] = i;
    ++i;
  }
  // The end as NextPlainTagEnd takes it, after the last attribute taken.
  i = BlankEnd(b, tag->attributes == 0 ? tag->nameEnd + 1 : tag->closes[tag->attributes - 1] + 1);
  if (i < fill && b[i] == '>') {
    tag->end = '>';
    tag->endAt = i;
  } else if (i + 1 < fill && b[i] == '/' && b[i + 1] == '>') {
    tag->end = '/';
    tag->endAt = i + 1;
  }
  return TOKEN_NAME;
}

void XmlLexer::TakePlainTag(const PlainTag& tag, uint32_t attributes, bool withEnd) {
  XmlLexerState& s = g_state;
  // Nothing from the "<" on is a line feed: each byte there is one column on.
  const auto moveTo = [&](int32_t last) {
    s.line += tag.feeds;
    s.column = tag.lineStart < 0 ? s.column + (last - s.bufferPos) : last - tag.lineStart + 1;
    s.bufferPos = last;
    s.currentChar = s.bytes[last];
    s.tokenLine = s.line;
  };
  s.skipBlanks = false;
  if (withEnd) {
    // As after returning the greater-than: back in element content.
    moveTo(tag.endAt);
    s.tokenColumn = s.column;
    s.textMode = true;
    s.pendingKind = TOKEN_NONE;
    return;
  }
  if (attributes != 0) {
    // As after returning the closing quote of the last attribute.
    moveTo(tag.closes[attributes - 1]);
    s.tokenColumn = s.column;
    s.textMode = false;
    s.pendingKind = TOKEN_NONE;
    return;
  }
  // As after returning the name, the byte that ended it pending.
  moveTo(tag.nameEnd);
  s.tokenColumn = s.column - (tag.nameEnd - tag.nameStart);
  s.textMode = s.currentChar == '>';
  s.pendingKind = TOKEN_NAME;
}

int32_t XmlLexer::NextPlainTag(bool endAllowed, StringBuffer** name) {
  XmlLexerState& s = g_state;
  if (g_memoryFailed || s.bufferFill == 0 || !s.textMode || s.inQuotes || s.skipMode ||
      s.skipBlanks || s.pendingKind != TOKEN_NONE) {
    return 0;
  }
  const unsigned char* const b = s.bytes;
  const int32_t fill = s.bufferFill;
  int32_t i = s.bufferPos + 1;
  // The line feeds from the current byte up to the tag: each byte after one starts a line.
  int32_t feeds = 0;
  int32_t lineStart = -1;
  if (s.currentChar == '\n') {
    feeds = 1;
    lineStart = i;
  }
  for (; i < fill && IsWhitespace(b[i]); ++i) {
    if (b[i] == '\n') {
      ++feeds;
      lineStart = i + 1;
    }
  }
  // Reads the bytes up to the one at index last, at or after the tag, which holds no line feed
  // before it, as FetchByte would one by one.
  const auto advance = [&](int32_t last) {
    s.line += feeds;
    s.column = lineStart < 0 ? s.column + (last - s.bufferPos) : last - lineStart + 1;
    s.bufferPos = last;
    s.currentChar = b[last];
  };
  if (i + 1 >= fill || b[i] != '<') return 0;
  const bool end = b[i + 1] == '/';
  if (end && !endAllowed) return 0;
  const int32_t nameStart = end ? i + 2 : i + 1;
  if (nameStart >= fill || !IsNameStart(b[nameStart])) return 0;
  i = FindNameEnd(b, nameStart, fill);
  if (i >= fill) return 0;
  const unsigned char after = b[i];
  if (end) {
    if (after != '>') return 0;
    advance(i);  // text mode again, from the greater-than on
    MarkTokenAtCurrentByte();
    return '/';
  }
  if (!IsWhitespace(after) && after != '/' && after != '>') return 0;
  StringBuffer* block = ShortTextTable::Make(reinterpret_cast<const char*>(b) + nameStart,
                                             static_cast<uint32_t>(i - nameStart));
  if (block == nullptr) return 0;
  advance(nameStart);
  MarkTokenAtCurrentByte();
  // The name holds no line feed: each of its bytes is one column on.
  s.column += i - nameStart;
  s.bufferPos = i;
  s.currentChar = after;
  s.textMode = after == '>';
  s.pendingKind = TOKEN_NAME;
  *name = block;
  return TOKEN_NAME;
}

bool XmlLexer::NextPlainAttribute(StringBuffer** name, StringBuffer** value, int32_t* quote,
                                  const char* known) {
  XmlLexerState& s = g_state;
  if (g_memoryFailed || s.bufferFill == 0 || s.textMode || s.inQuotes || s.skipMode ||
      s.skipBlanks || s.currentChar == '\n') {
    return false;
  }
  // After a name the byte that ended it is still to come: as whitespace it is skipped.
  if (s.pendingKind == TOKEN_VALUE ||
      (s.pendingKind == TOKEN_NAME && !IsWhitespace(s.currentChar))) {
    return false;
  }
  const unsigned char* const b = s.bytes;
  const int32_t fill = s.bufferFill;
  const auto blank = [&](int32_t i) { return b[i] == ' ' || b[i] == '\t' || b[i] == '\r'; };
  int32_t i = s.bufferPos + 1;
  while (i < fill && blank(i)) ++i;
  if (i >= fill || !IsNameStart(b[i])) return false;
  const int32_t nameStart = i;
  while (i < fill && IsNameChar(b[i])) ++i;
  const int32_t nameEnd = i;
  while (i < fill && blank(i)) ++i;
  if (i >= fill || b[i] != '=') return false;
  ++i;
  while (i < fill && blank(i)) ++i;
  if (i >= fill || !IsQuote(b[i])) return false;
  const unsigned char open = b[i];
  const int32_t valueStart = ++i;
  i = FindValueEnd(b, i, fill);
  if (i >= fill || b[i] != open) return false;
  const int32_t close = i;

  const char* const nameBytes = reinterpret_cast<const char*>(b) + nameStart;
  const auto nameLength = static_cast<uint32_t>(nameEnd - nameStart);
  // The known text ends within its terminator, so the comparison reads no further.
  const bool isKnown = known != nullptr && std::strncmp(known, nameBytes, nameLength) == 0 &&
                       known[nameLength] == '\0';
  StringBuffer* nameBlock = isKnown ? nullptr : ShortTextTable::Make(nameBytes, nameLength);
  if (!isKnown && nameBlock == nullptr) return false;
  StringBuffer* valueBlock = nullptr;
  if (close > valueStart) {
    valueBlock = ShortTextTable::Make(reinterpret_cast<const char*>(b) + valueStart,
                                      static_cast<uint32_t>(close - valueStart));
    if (valueBlock == nullptr) {
      Release(&nameBlock);
      return false;
    }
  }
  // Every byte up to the closing quote is read, none of them a line feed: each one column on.
  s.column += close - s.bufferPos;
  s.bufferPos = close;
  s.currentChar = open;
  s.pendingKind = TOKEN_NONE;
  MarkTokenAtCurrentByte();
  *name = nameBlock;
  *value = valueBlock;
  *quote = open;
  return true;
}

int32_t XmlLexer::NextPlainTagEnd() {
  XmlLexerState& s = g_state;
  if (g_memoryFailed || s.bufferFill == 0 || s.textMode || s.inQuotes || s.skipMode ||
      s.skipBlanks || s.currentChar == '\n') {
    return 0;
  }
  // After a name the byte that ended it is still to come: as whitespace it is skipped.
  if (s.pendingKind == TOKEN_VALUE ||
      (s.pendingKind == TOKEN_NAME && !IsWhitespace(s.currentChar))) {
    return 0;
  }
  const unsigned char* const b = s.bytes;
  const int32_t fill = s.bufferFill;
  int32_t i = s.bufferPos + 1;
  while (i < fill && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r')) ++i;
  if (i >= fill) return 0;
  int32_t kind = 0;
  if (b[i] == '>') {
    kind = '>';
  } else if (b[i] == '/' && i + 1 < fill && b[i + 1] == '>') {
    kind = '/';
    ++i;
  } else {
    return 0;
  }
  // None of the bytes up to the greater-than is a line feed: each one column on.
  s.column += i - s.bufferPos;
  s.bufferPos = i;
  s.currentChar = '>';
  s.textMode = true;
  s.pendingKind = TOKEN_NONE;
  MarkTokenAtCurrentByte();
  return kind;
}

void XmlLexer::ResetBuffer() {
  g_state.bufferFill = 0;
  g_state.bufferPos = 0;
}

void XmlLexer::EndInput() {
  g_state.bytes = nullptr;
  g_state.bufferFill = 0;
  g_state.bufferPos = 0;
}

void XmlLexer::BeginSkip() {
  g_state.skipMode = true;
}

void XmlLexer::EndSkip() {
  g_state.skipMode = false;
}

void XmlLexer::ShareTokens(bool on) {
  if (on) {
    ShortTextTable::SwitchOn();
  } else {
    ShortTextTable::SwitchOff();
  }
}

void XmlLexer::ResetLexer() {
  g_state = kInitialState;
  g_memoryFailed = false;
  ShortTextTable::SwitchOff();
}

bool XmlLexer::MemoryFailed() {
  return g_memoryFailed;
}

const XmlLexerState& XmlLexer::State() {
  return g_state;
}

}  // namespace cncfs
