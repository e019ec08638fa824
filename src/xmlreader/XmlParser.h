// XmlParser: the parser of the XML reader. It pulls tokens from the XmlLexer and builds the
// document tree through a sink as it recognises the syntax rules, which XmlParser.cpp lists with
// their actions; it parses them as their LALR(1) automaton does, written out by hand.
//
// The parser knows no document node class: it hands names as SharedString and attribute lists as
// StringPairList (key = attribute name, value = attribute value) to an XmlParserSink, which the
// document subsystem implements over its tree.
//
// Like the lexer whose process-wide state it drives, the parser reads one document at a time in
// the process.
#pragma once

#include <cstdint>

#include "SharedString.h"
#include "Stream.h"
#include "StringPair.h"

namespace cncfs {

// What the parser does to the document tree it fills, always at the tree's cursor. The parser
// calls it from its reductions; a sink must not throw.
class XmlParserSink {
 public:
  virtual ~XmlParserSink() = default;
  // Adds a node with this name, a copy of these attributes and empty text as the last child of
  // the cursor node; the cursor does not move. False when memory for the node ran out: the parse
  // then ends as memory exhausted, since what follows would be placed under the wrong node.
  virtual bool AddChild(const SharedString& name, const StringPairList& attributes) = 0;
  // AddChild for a sink that may take the name and the attributes' strings over instead of
  // copying them; the parser no longer needs them afterwards.
  virtual bool AddChildTaking(SharedString& name, StringPairList& attributes) {
    return AddChild(name, attributes);
  }
  // Tree navigation with the tree's result codes.
  virtual int32_t GoFirstChild() = 0;
  virtual int32_t GoLastSibling() = 0;
  virtual int32_t GoParent() = 0;
  // Assigns text to the node at the cursor.
  virtual void SetText(const SharedString& text) = 0;
};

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
// place. The calls come in document order, interleaved with the sink's.
class XmlParserObserver {
 public:
  virtual ~XmlParserObserver() = default;
  // A tag begins at its "<": a start tag, an empty element, an end tag, a comment or the prolog.
  // For a start tag, an empty element or the prolog, the sink's AddChild follows once the
  // attributes are read.
  virtual void TagStart(XmlPosition at) = 0;
  // An attribute of the tag being read, once its closing quote is read: where its name and its
  // two quotes stand.
  virtual void Attribute(const SharedString& name, const SharedString& value, XmlPosition at,
                         XmlPosition open, XmlPosition close) = 0;
  // The name of the end tag that began last; the sink's GoParent follows.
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

  // Reads one document from stream to its end or to its first error, adding every top-level item
  // as a child of the sink's cursor node. kAccepted when the whole input was accepted,
  // kSyntaxError on a token no rule allows, kMemoryExhausted when the parser stacks cannot grow
  // (more than 10000 entries, or no memory for them) or memory ran out for a token, an attribute,
  // an attribute list or a node of the sink. Nodes added before an error stay in the tree. Resets
  // the lexer first, so each document starts afresh whatever the previous one left behind. An
  // observer, when given, is told where each part stands; what the sink receives is the same.
  static int32_t Parse(InputStream& stream, XmlParserSink& sink,
                       XmlParserObserver* observer = nullptr);

  // Called by the parser with "syntax error" or "memory exhausted". It shows and keeps nothing;
  // it empties the lexer's buffer.
  static void ReportError(InputStream& stream, XmlParserSink& sink, const char* message);
};

}  // namespace cncfs
