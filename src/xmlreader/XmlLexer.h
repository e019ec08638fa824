// XmlLexer: the tokenizer of the XML reader. It turns the bytes of a description into names,
// quoted values, element texts and single-byte tokens for the parser, reading its input stream in
// blocks of 1024 bytes, or scanning the blocks of a stream that reads in place where they lie. It
// knows nothing else of XML: no entities, character references, CDATA or encodings. Characters are
// bytes.
//
// All lexer state is process-wide and unguarded, so one document is read at a time in the process.
// ResetLexer starts a document; between calls the state carries the mode flags, the buffered
// bytes and the unconsumed byte that ended the last name or value.
#pragma once

#include <cstdint>

#include "SharedString.h"
#include "ShortTextTable.h"
#include "Stream.h"

namespace cncfs {

// Token kinds besides 0 (end of input) and 1..255 (a single byte, returned as its code).
// TOKEN_NONE marks "no token being built" inside the lexer and is never returned.
constexpr int32_t TOKEN_NONE = 258;
// A quoted attribute value without its quotes, or an element text.
constexpr int32_t TOKEN_VALUE = 259;
// An element or attribute name.
constexpr int32_t TOKEN_NAME = 260;

// The lexer's state, one instance per process.
struct XmlLexerState {
  static constexpr int32_t kBufferSize = 1024;

  // TOKEN_NONE, or TOKEN_VALUE / TOKEN_NAME while a token is built or has just been returned.
  int32_t pendingKind;
  // The byte read last; after a TOKEN_VALUE or TOKEN_NAME it is the byte that ended the token,
  // not yet consumed: the next call returns it, or skips it when it is whitespace.
  uint8_t currentChar;
  // True in element content (after a greater-than), false inside tags.
  bool textMode;
  // Toggled by every quote met outside skip mode.
  bool inQuotes;
  // Set by BeginSkip: every byte up to the next greater-than is ignored.
  bool skipMode;
  // Whitespace that follows a name is being skipped.
  bool skipBlanks;
  // Bytes in the buffer, and the index of the current one.
  int32_t bufferFill;
  int32_t bufferPos;
  unsigned char buffer[kBufferSize + 1];
  // Where the buffered bytes lie: in buffer, or, for a stream that reads in place, in the
  // stream's own block, which stays readable up to the next read on it. A byte 0 follows them
  // either way, at which the scans of a plain tag stop without counting. Null before the first
  // read of a document and after its end.
  const unsigned char* bytes = nullptr;
  // Where the byte read last stands in the document: its line and its column, counted in bytes,
  // both from 1. A line ends after a line feed. Column 0 while no byte has been read.
  int32_t line = 1;
  int32_t column = 0;
  // Where the token returned last begins: its first byte (for an element text the first byte
  // after the whitespace that opens it), or, for the end of input, the place after the last byte.
  int32_t tokenLine = 1;
  int32_t tokenColumn = 1;
  // Where the name, value or text that the end of input dropped began (see NextToken): set by
  // the call that met the end while it built one, for readers that report what was left out.
  // Line 0 while nothing was dropped.
  int32_t droppedLine = 0;
  int32_t droppedColumn = 0;
};

// A name or value of a plain tag in the lexer's buffer (ScanPlainTag): its bytes, which hold no
// byte 0, and their number (at least 1 for a name, possibly 0 for a value).
struct PlainText {
  const char* bytes;
  uint32_t length;
};

// Where the parts of a plain tag lie, as ScanPlainTag finds them.
struct PlainTag {
  static constexpr uint32_t kMostAttributes = 16;

  // Given by the caller: the names the attributes are expected to have, in order (terminated
  // texts; the attributes of the tag before mostly repeat), and how many there are.
  const char* expected[kMostAttributes];
  uint32_t expectedCount;

  PlainText name;
  // The plain attributes that follow the name, up to kMostAttributes.
  uint32_t attributes;
  PlainText names[kMostAttributes];
  // Whether the name of each is the one expected.
  bool asExpected[kMostAttributes];
  PlainText values[kMostAttributes];
  // '/' for "/>", '>' for ">" right after them, 0 when anything else comes first.
  int32_t end;

  // The lexer's places: line feeds before the "<" and the index after the last one (-1 for
  // none); the indexes of the name's first byte and of the byte after it, of each attribute's
  // closing quote, and of the tag's greater-than.
  int32_t feeds;
  int32_t lineStart;
  int32_t nameStart;
  int32_t nameEnd;
  int32_t closes[kMostAttributes];
  int32_t endAt;
};

class XmlLexer {
 public:
  XmlLexer() = delete;

  // The next token's kind: 0 at the end of input, 1..255 for a single byte (zero-extended, so
  // bytes 128..255 come back as 128..255), TOKEN_VALUE or TOKEN_NAME. *value receives, for those
  // two, a new SharedString with the token's bytes that the caller owns and deletes; for every
  // other kind it is set to null. A byte 0 met in a tag is returned as kind 0; a byte 0 inside a
  // value or text cannot be held by a SharedString and leaves the string unchanged.
  //
  // The end of input (a Read that delivers nothing) drops a name, value or text this call had
  // started. When a token string cannot be allocated or grown, the call also returns 0, so that
  // the parser ends there; MemoryFailed then tells this apart from the end of input, and every
  // later call returns 0 until ResetLexer. A null value slot returns 0 and changes nothing.
  [[nodiscard]] static int32_t NextToken(SharedString** value, InputStream& stream);
  // NextToken delivering the string of a TOKEN_VALUE or TOKEN_NAME as its block, with one
  // reference that the caller owns (SharedString::Adopt takes it over); null for every other kind.
  [[nodiscard]] static int32_t NextTokenBlock(StringBuffer** value, InputStream& stream);

  // Takes one whole attribute of the plain form most descriptions use, as the parser would take it
  // token by token with NextTokenBlock: whitespace other than line feeds, a name, "=", a quote, a
  // value without quote, line feed or byte 0, and the same quote again, all in the buffer already
  // and in a tag. True when taken: *name and *value receive the blocks NextTokenBlock would have
  // delivered for the name and the value (null for an empty value), *quote the quote, and the
  // lexer stands exactly where it would after returning the closing quote. A name that is the
  // text known (when given) is not made: *name is then null, the caller holding the name already.
  // False, changing nothing but the sharing of short texts, for anything else, memory for the
  // strings included.
  [[nodiscard]] static bool NextPlainAttribute(StringBuffer** name, StringBuffer** value,
                                               int32_t* quote, const char* known = nullptr);

  // Takes the plain start of the next tag in element content, as NextTokenBlock would give it:
  // whitespace (line feeds included), then either "<" and a name ended by whitespace, "/" or
  // ">" (TOKEN_NAME: *name receives the name's block and the lexer stands as after returning the
  // name, the byte that ended it pending), or, with endAllowed, "</", a name and ">" ('/': the
  // lexer stands as after returning the ">"; the name, which nobody reads, is not made). All of
  // it must be in the buffer already. 0, changing nothing but the sharing of short texts, for
  // anything else, memory for the name included.
  [[nodiscard]] static int32_t NextPlainTag(bool endAllowed, StringBuffer** name);

  // Takes the plain end of a start tag after its name or an attribute, as NextTokenBlock would
  // give it: whitespace other than line feeds, then "/>" or ">", all in the buffer already and in
  // a tag. '/' for "/>" (the lexer stands as after returning the "/" and then the ">"), '>' for
  // ">" (as after returning it), 0, changing nothing, for anything else.
  [[nodiscard]] static int32_t NextPlainTagEnd();

  // Finds, without moving, where the parts of the plain tag that comes next in element content
  // lie in the buffer: whitespace (line feeds included), then either a plain end tag (as
  // NextPlainTag takes it with endAllowed; '/', the lexer then stands as after returning its
  // ">") or "<" and a name ended by whitespace other than a line feed, "/" or ">" (TOKEN_NAME),
  // followed by the attributes NextPlainAttribute would take one after the other and, when
  // nothing else comes between, the end NextPlainTagEnd would take. *tag receives the parts; the
  // caller makes their strings and then takes what it could make with TakePlainTag. 0, changing
  // nothing, for anything else.
  [[nodiscard]] static int32_t ScanPlainTag(bool endAllowed, PlainTag* tag);
  // Moves the lexer past the name of the tag that ScanPlainTag found and its first `attributes`
  // attributes, and past its end as well when withEnd (which needs all of them): it then stands
  // exactly where the tokens of those parts, read one by one, leave it.
  static void TakePlainTag(const PlainTag& tag, uint32_t attributes, bool withEnd);
  // The block NextTokenBlock would deliver for the text of a part of a plain tag (shared with a
  // recent equal text while tokens are shared); null when memory ran out.
  // Inline: it runs for most names and values of a description.
  __attribute__((always_inline)) static StringBuffer* MakePlainText(const PlainText& text) {
    return ShortTextTable::Make(text.bytes, text.length);
  }

  // Empties the buffer: the next byte comes from a new Read on the stream.
  static void ResetBuffer();
  // Lets go of the input at the end of a document: the buffer is emptied and bytes points nowhere,
  // as after ResetLexer, since a stream that reads in place takes its block with it when it goes.
  static void EndInput();
  // Enter / leave skip mode (a comment body). Skip mode changes neither the text mode nor the
  // quote state.
  static void BeginSkip();
  static void EndSkip();
  // Every field back to its initial value (tag mode, outside quotes and skip mode, nothing
  // pending, empty buffer), and the memory failure forgotten. Runs before each document.
  static void ResetLexer();

  // While on, a short token whose text the lexer made recently shares that token's string block
  // rather than getting its own (the parser turns it on for a document). Turning it off, and
  // ResetLexer, drop every block the lexer keeps for this.
  static void ShareTokens(bool on);

  // True when a token string could not be allocated since the last ResetLexer.
  [[nodiscard]] static bool MemoryFailed();
  // The current state, for inspection.
  static const XmlLexerState& State();
};

}  // namespace cncfs
