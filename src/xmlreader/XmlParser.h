// XmlParser: the parser of the XML reader. It pulls tokens from the XmlLexer and tells a consumer
// of node events (NodeEvents) what it reads as it recognises the syntax rules, which
// XmlParser.cpp lists with their actions; it parses them as their LALR(1) automaton does, written
// out by hand.
//
// The parser knows no document node class: it hands names as SharedString and attribute lists as
// StringPairList (key = attribute name, value = attribute value).
//
// Like the lexer whose process-wide state it drives, the parser reads one document at a time in
// the process.
#pragma once

#include <cstdint>

#include "NodeEvents.h"
#include "SharedString.h"
#include "Stream.h"
#include "StringPair.h"

namespace cncfs {

// A place in the text: its line and its column, counted in bytes, both from 1, as the lexer
// counts them.
struct XmlPosition {
  int32_t line = 0;
  int32_t column = 0;
};

// How a parse ended, for an XmlParserObserver.
struct XmlParseEnd {
  int32_t result = 0;  // XmlParser::Parse's result
  // The token the parse ended at: the one no rule allows for a syntax error, the one the stacks
  // could not take, or the end of input (just after the last byte read).
  XmlPosition at;
  // Where a text, name or value began that the end of input dropped; line 0 for none.
  XmlPosition dropped;
  // The input ended before its last byte: a byte 0 in a tag, which the lexer takes for the end.
  bool endedAtZero = false;
};

// Where the parts of a document stand, for a reader that reports on its text; the parser tells
// it only when it is given one, and then takes every token one by one, so that each has its
// place. The calls come in document order, interleaved with the node events.
class XmlParserObserver {
 public:
  virtual ~XmlParserObserver() = default;
  // A tag begins at its "<": a start tag, an empty element, an end tag, a comment or the prolog.
  // For a start tag, an empty element or the prolog, the consumer's Open follows once the
  // attributes are read.
  virtual void TagStart(XmlPosition at) = 0;
  // An attribute of the tag being read, once its closing quote is read: where its name and its
  // two quotes stand.
  virtual void Attribute(const SharedString& name, const SharedString& value, XmlPosition at,
                         XmlPosition open, XmlPosition close) = 0;
  // The name of the end tag that began last; the consumer's Close follows.
  virtual void EndTagName(const SharedString& name) = 0;
  // The ">" that ends the comment that began last.
  virtual void CommentEnd(XmlPosition at) = 0;
  // The parse ended; nothing follows.
  virtual void End(const XmlParseEnd& end) = 0;
};

class XmlParser {
 public:
  XmlParser() = delete;

  // Results of Parse.
  static constexpr int32_t kAccepted = 0;
  static constexpr int32_t kSyntaxError = 1;
  static constexpr int32_t kMemoryExhausted = 2;

  // Reads one document from stream to its end or to its first error, telling events of every
  // node, text and close as the rules' actions come, and at last of the end with Parse's result.
  // kAccepted when the whole input was accepted, kSyntaxError on a token no rule allows,
  // kMemoryExhausted when the parser stacks cannot grow (more than 10000 entries, or no memory
  // for them) or memory ran out for a token, an attribute, an attribute list or a node of the
  // consumer (its Open false). The nodes open at an error get no Close. Resets the lexer first,
  // so each document starts afresh whatever the previous one left behind. An observer, when
  // given, is told where each part stands; what events hears is the same.
  [[nodiscard]] static int32_t Parse(InputStream& stream, NodeEvents& events,
                                     XmlParserObserver* observer = nullptr);

  // Called by the parser with "syntax error" or "memory exhausted". It shows and keeps nothing;
  // it empties the lexer's buffer.
  static void ReportError(InputStream& stream, NodeEvents& events, const char* message);
};

}  // namespace cncfs
