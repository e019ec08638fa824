// XmlLexer: a character-driven tokenizer over a 1024-byte buffer.
#include "XmlLexer.h"

#include <cstring>
#include <new>

#include "Memory.h"

namespace cncfs {

namespace {

constexpr XmlLexerState kInitialState = {TOKEN_NONE, 0, false, false, false, false, 0, 0, {}};

XmlLexerState g_state = kInitialState;
// Set when a token string could not be allocated; kept until ResetLexer.
bool g_memoryFailed = false;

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

bool IsWhitespace(unsigned char c) {
  return (kClasses.of[c] & kWhitespace) != 0;
}

bool IsQuote(unsigned char c) {
  return (kClasses.of[c] & kQuote) != 0;
}

bool IsNameStart(unsigned char c) {
  return (kClasses.of[c] & kNameStart) != 0;
}

bool IsNameChar(unsigned char c) {
  return (kClasses.of[c] & kNameChar) != 0;
}

// Short tokens recur (element and attribute names, type words, access levels): while the parser
// reads a document, a token whose text was made recently shares that string's block instead of
// allocating its own. Sharing is invisible to the document: a shared block reports the same
// capacity, and writing to either string copies it first. The table holds one reference to each
// block in it and drops them all when the document ends.
class TokenTable {
 public:
  static constexpr uint32_t kLongest = 24;

  bool enabled = false;

  // A block holding the n bytes (1 <= n <= kLongest), shared with the table, or null when none is
  // there: then Enter offers the block made for them.
  StringBuffer* Find(const char* bytes, uint32_t n, uint32_t* slot) const {
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < n; ++i) {
      hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 16777619u;
    }
    *slot = hash & (kSlots - 1);
    StringBuffer* block = blocks_[*slot];
    if (block == nullptr || lengths_[*slot] != n || std::memcmp(block->text, bytes, n) != 0) {
      return nullptr;
    }
    StringBuffer* shared = nullptr;
    ShareInto(block, &shared);
    return shared;
  }
  void Enter(uint32_t slot, StringBuffer* block, uint32_t n) {
    Release(&blocks_[slot]);
    ShareInto(block, &blocks_[slot]);
    lengths_[slot] = n;
  }
  void Clear() {
    for (StringBuffer*& block : blocks_) Release(&block);
    enabled = false;
  }

 private:
  static constexpr uint32_t kSlots = 512;

  StringBuffer* blocks_[kSlots] = {};
  uint32_t lengths_[kSlots] = {};
};

TokenTable g_tokens;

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

// The bytes of the token one NextToken call builds, held in a buffer of the lexer's own: short
// tokens (nearly all of them) stay in a fixed area, longer ones move to a heap area that doubles as
// it fills and is freed with the token. Only the finished token becomes a string, in one block of
// exactly its size, so that building it costs no string operation per byte. It also holds the
// whitespace that opens an element text, which becomes the start of the text when one follows.
// A byte 0 would end the text early, so it is left out, as SharedString::Append leaves it.
class TokenBytes {
 public:
  TokenBytes() = default;
  TokenBytes(const TokenBytes&) = delete;
  TokenBytes& operator=(const TokenBytes&) = delete;
  ~TokenBytes() { MemoryFree(heap_); }

  uint32_t Length() const { return length_; }
  void Drop() { length_ = 0; }

  // Adds the bytes, leaving out bytes 0 when mayHoldZero says there can be any. False when the
  // bytes no longer fit and a larger area cannot be had; nothing is added then.
  bool Append(const unsigned char* bytes, uint32_t n, bool mayHoldZero) {
    uint32_t needed = 0;
    if (!CheckedAdd(length_, n, &needed) || !CheckedAdd(needed, 1, &needed)) return false;
    if (needed > capacity_ && !Grow(needed)) return false;
    char* out = Data() + length_;
    if (!mayHoldZero) {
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

  // The bytes as a new string, the caller's to delete, in a block of the capacity that appending
  // them one by one gives: 256 up to 255 bytes, the exact size beyond. Null when memory ran out.
  StringBuffer* Take() {
    // Nothing but bytes 0: the string stays on the EmptyStringBuffer, as appending them leaves it.
    if (length_ == 0) {
      StringBuffer* empty = nullptr;
      Allocate(&empty, 0);
      return empty;
    }
    uint32_t slot = 0;
    const bool shared = g_tokens.enabled && length_ <= TokenTable::kLongest;
    if (shared) {
      if (StringBuffer* block = g_tokens.Find(Data(), length_, &slot)) {
        length_ = 0;
        return block;
      }
    }
    SharedString text;
    if (!text.AssignCompact(Data(), length_)) return nullptr;
    StringBuffer* block = text.Detach();
    if (shared) g_tokens.Enter(slot, block, length_);
    length_ = 0;
    return block;
  }

 private:
  static constexpr uint32_t kFixedBytes = 4096;

  char* Data() { return heap_ != nullptr ? heap_ : fixed_; }
  bool Grow(uint32_t needed) {
    uint32_t room = 0;
    if (!CheckedMultiply(capacity_, 2, &room) || room < needed) room = needed;
    char* area = static_cast<char*>(MemoryAllocate(room));
    if (area == nullptr) return false;
    std::memcpy(area, Data(), length_);
    MemoryFree(heap_);
    heap_ = area;
    capacity_ = room;
    return true;
  }

  char fixed_[kFixedBytes];
  char* heap_ = nullptr;
  uint32_t capacity_ = kFixedBytes;
  uint32_t length_ = 0;
};

// Makes the next byte current, reading a new block when the buffer is used up. False at the end
// of input, with the buffer empty.
bool FetchByte(InputStream& stream) {
  XmlLexerState& s = g_state;
  if (s.bufferFill != 0) ++s.bufferPos;
  if (s.bufferPos >= s.bufferFill) {
    const int32_t count = stream.Read(s.buffer, XmlLexerState::kBufferSize);
    s.bufferPos = 0;
    if (count <= 0) {
      s.bufferFill = 0;
      return false;
    }
    // A stream that claims more than it was asked for still fills one block only.
    s.bufferFill = count < XmlLexerState::kBufferSize ? count : XmlLexerState::kBufferSize;
  }
  // currentChar still holds the byte before this one: a line feed there starts a new line.
  if (s.column != 0 && s.currentChar == '\n') {
    ++s.line;
    s.column = 1;
  } else {
    ++s.column;
  }
  s.currentChar = s.buffer[s.bufferPos];
  return true;
}

// What a run of bytes is made of: the bytes that each take the same step as the current one, so
// that they can be consumed together.
enum class Run { kName, kQuoted, kText, kWhitespace, kComment };

// The end of the run that starts at first: the first byte at or after it that does not belong.
// *seen collects the classes of the run's bytes.
int32_t RunEnd(Run run, const unsigned char* buffer, int32_t first, int32_t fill, uint8_t* seen) {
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
// first of them and their count through *bytes and *n, and whether a byte 0 is among them.
bool ConsumeRun(Run run, const unsigned char** bytes, uint32_t* n) {
  XmlLexerState& s = g_state;
  const int32_t first = s.bufferPos + 1;
  uint8_t seen = 0;
  const int32_t end = RunEnd(run, s.buffer, first, s.bufferFill, &seen);
  *bytes = s.buffer + first;
  *n = static_cast<uint32_t>(end - first);
  if (end == first) return false;
  // Each byte after a line feed starts a new line, the first one of the run when the current
  // byte is a line feed; the column counts the bytes since the last line start.
  int32_t lineStart = -1;
  if (s.currentChar == '\n' && s.column != 0) {
    ++s.line;
    lineStart = first;
  }
  const unsigned char* from = s.buffer + first;
  const unsigned char* last = s.buffer + end - 1;  // a line feed there starts the next byte's line
  while ((seen & kLineFeed) != 0 && from < last) {
    const auto* feed = static_cast<const unsigned char*>(std::memchr(from, '\n', last - from));
    if (feed == nullptr) break;
    ++s.line;
    lineStart = static_cast<int32_t>(feed - s.buffer) + 1;
    from = feed + 1;
  }
  if (lineStart < 0) {
    s.column += end - first;
  } else {
    s.column = end - lineStart;
  }
  s.bufferPos = end - 1;
  s.currentChar = s.buffer[end - 1];
  return (seen & kZero) != 0;
}

// Ends the call without a token: the end of input, or a memory failure. A token this call had
// started is dropped, so none is pending any more.
int32_t EndOfTokens(bool outOfMemory) {
  if (outOfMemory) {
    g_memoryFailed = true;
    MarkTokenAtCurrentByte();
  } else {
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
    const unsigned char c = s.currentChar;
    const unsigned char* bytes = nullptr;
    uint32_t n = 0;
    if (!token.Append(&c, 1, c == 0)) return false;
    const bool zero = ConsumeRun(run, &bytes, &n);
    return n == 0 || token.Append(bytes, n, zero);
  };
  // Hands the token to the caller and returns its kind; returns byte when none was started.
  const auto finish = [&](unsigned char byte) -> int32_t {
    if (!started) {
      MarkTokenAtCurrentByte();
      return byte;
    }
    *value = token.Take();
    if (*value == nullptr) return EndOfTokens(true);
    return s.pendingKind;
  };

  for (;;) {
    if (!FetchByte(stream)) return EndOfTokens(false);
    const unsigned char c = s.currentChar;
    const unsigned char* ignored = nullptr;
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

void XmlLexer::ResetBuffer() {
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
  if (!on) g_tokens.Clear();
  g_tokens.enabled = on;
}

void XmlLexer::ResetLexer() {
  g_state = kInitialState;
  g_memoryFailed = false;
  g_tokens.Clear();
}

bool XmlLexer::MemoryFailed() {
  return g_memoryFailed;
}

const XmlLexerState& XmlLexer::State() {
  return g_state;
}

}  // namespace cncfs
