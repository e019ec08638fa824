// XmlLexer: a character-driven tokenizer over a 1024-byte buffer.
#include "XmlLexer.h"

#include <new>

#include "Memory.h"

namespace cncfs {

namespace {

constexpr XmlLexerState kInitialState = {TOKEN_NONE, 0, false, false, false, false, 0, 0, {}};

XmlLexerState g_state = kInitialState;
// Set when a token string could not be allocated; kept until ResetLexer.
bool g_memoryFailed = false;

bool IsWhitespace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsQuote(unsigned char c) {
  return c == '"' || c == '\'';
}

// ASCII letters and digits: a name may begin with either.
bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || c == '_' || c == '-';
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

// Appends one byte to text, whose length the caller keeps in *length so that no append scans
// the text. The block grows by doubling. A byte 0 would end the text early, so it is left out,
// as SharedString::Append leaves it. False when the block could not be grown or made private;
// nothing is written then.
bool AppendByte(SharedString& text, uint32_t* length, unsigned char byte) {
  if (byte == 0) return true;
  uint32_t needed = 0;
  if (!CheckedAdd(*length, 2, &needed)) return false;
  if (needed > text.Capacity()) {
    uint32_t room = 0;
    if (!CheckedMultiply(text.Capacity(), 2, &room) || room < needed) room = needed;
    if (!text.Reserve(room)) return false;
  }
  char* data = text.MutableData();
  if (data == nullptr) return false;
  data[*length] = static_cast<char>(byte);
  data[*length + 1] = '\0';
  ++*length;
  return true;
}

// The name or value one NextToken call builds. It is deleted on every way out of the call
// except the one that hands it to the caller.
class TokenBuilder {
 public:
  TokenBuilder() = default;
  TokenBuilder(const TokenBuilder&) = delete;
  TokenBuilder& operator=(const TokenBuilder&) = delete;
  ~TokenBuilder() { delete string_; }

  bool Started() const { return string_ != nullptr; }

  // Starts a token of the given kind, empty or beginning with prefix (prefixLength bytes), unless
  // this call has started one already. False when the string cannot be allocated.
  bool Start(int32_t kind, const SharedString* prefix = nullptr, uint32_t prefixLength = 0) {
    if (string_ != nullptr) return true;
    string_ = prefix == nullptr ? new (std::nothrow) SharedString()
                                : new (std::nothrow) SharedString(*prefix);
    if (string_ == nullptr) return false;
    length_ = prefixLength;
    g_state.pendingKind = kind;
    MarkTokenAtCurrentByte();
    return true;
  }

  bool Append(unsigned char byte) { return AppendByte(*string_, &length_, byte); }

  // Hands the token to the caller and returns its kind; returns byte when no token was started.
  int32_t Finish(SharedString** value, unsigned char byte) {
    if (string_ == nullptr) {
      MarkTokenAtCurrentByte();
      return byte;
    }
    // A long token leaves with the block that growing it byte by byte would have given it, the
    // exact size, so that its stored capacity does not depend on how it was grown here.
    if (string_->Capacity() > kInlineCapacity && string_->Capacity() != length_ + 1) {
      string_->Reallocate(length_ + 1);
    }
    *value = string_;
    string_ = nullptr;
    return g_state.pendingKind;
  }

 private:
  SharedString* string_ = nullptr;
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

  // Whitespace in element content before its first other byte: it becomes the start of the text
  // when a text follows, and is dropped when the content ends first. Whitespace in tags is never
  // part of a token, so it is not held.
  SharedString held;
  uint32_t heldLength = 0;
  TokenBuilder token;

  for (;;) {
    if (!FetchByte(stream)) return EndOfTokens(false);
    const unsigned char c = s.currentChar;

    if (s.skipMode) {
      if (c == '>') {
        MarkTokenAtCurrentByte();
        return c;
      }
      continue;
    }
    if (s.skipBlanks) {
      if (IsWhitespace(c)) continue;
      s.skipBlanks = false;
    }

    if (s.inQuotes && !IsQuote(c)) {
      // Everything between quotes is value text, whitespace, less-than and greater-than included.
      if (!token.Start(TOKEN_VALUE) || !token.Append(c)) {
        return EndOfTokens(true);
      }
      continue;
    }

    if (!s.inQuotes) {
      if (!s.textMode) {
        if (IsWhitespace(c)) {
          if (s.pendingKind == TOKEN_NONE) continue;
        } else if (IsNameStart(c) || (IsNameChar(c) && s.pendingKind == TOKEN_NAME)) {
          if (!token.Start(TOKEN_NAME) || !token.Append(c)) {
            return EndOfTokens(true);
          }
          continue;
        }
      } else if (IsWhitespace(c) && s.pendingKind == TOKEN_NONE) {
        if (!AppendByte(held, &heldLength, c)) return EndOfTokens(true);
        continue;
      }
    }

    // A delimiter: a quote, a less-than, any byte a name cannot hold, or a byte of element text.
    const bool inText = s.textMode;
    if (IsQuote(c)) s.inQuotes = !s.inQuotes;
    if (c == '<') {
      s.textMode = false;
      return token.Finish(value, c);
    }
    if (!inText) {
      if (c == '>') s.textMode = true;
      return token.Finish(value, c);
    }
    if (!token.Start(TOKEN_VALUE, &held, heldLength) || !token.Append(c)) {
      return EndOfTokens(true);
    }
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

void XmlLexer::ResetLexer() {
  g_state = kInitialState;
  g_memoryFailed = false;
}

bool XmlLexer::MemoryFailed() {
  return g_memoryFailed;
}

const XmlLexerState& XmlLexer::State() {
  return g_state;
}

}  // namespace cncfs
