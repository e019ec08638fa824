/* The syntax rules of the XML reader and their actions. bison turns this file into the LALR(1)
 * tables and the parse loop of XmlParser::Parse (the C skeleton, compiled as C++).
 *
 * Semantic values: a name or a value is the block of the string the lexer made, with one
 * reference that the stack owns: an action takes it over into a SharedString, and the destructor
 * below releases whatever is dropped without an action (a syntax error, memory exhaustion, or the
 * lookahead left over). The attributes of the tag being read go straight into one list that the
 * parse keeps for all tags (a tag's attributes are complete before the next tag begins): the
 * empty attribute list empties it, each attribute is moved into it, and the tag's action hands
 * it to the sink, which takes its strings over.
 *
 * Order of actions: a state whose only action is one reduction reduces without asking the lexer
 * for a token. So the empty commentStart is reduced right after the second hyphen of "<!--" is
 * shifted, and skip mode is on before the comment body is read; a comment, a start tag and an end
 * tag are reduced as soon as their greater-than is shifted, so skip mode is off and the cursor is
 * in place before the next token is read. */

%code requires {
#include <cstdint>

#include "SharedString.h"
#include "Stream.h"
#include "StringPair.h"
#include "XmlParser.h"
}

%code {
#include <new>

#include "Memory.h"
#include "XmlLexer.h"

/* The parser stacks: 200 entries inside the parser's frame; when full they double in one heap
   block holding both, up to 10000 entries, beyond which the parse ends as memory exhausted. The
   generated parser asks for more room as soon as the stacks are full, before it knows whether
   another entry is needed, so their size is one entry more than the limit: 10000 entries fit, the
   10001st ends the parse. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10001
/* The heap block of grown stacks comes through the library's allocation seam. */
#define YYMALLOC cncfs::MemoryAllocate
#define YYFREE cncfs::MemoryFree

static int yylex(YYSTYPE* value, cncfs::InputStream& stream, cncfs::XmlParserSink& sink);
static void yyerror(cncfs::InputStream& stream, cncfs::XmlParserSink& sink,
                    cncfs::StringPairList& attributes, const char* message);
}

%define api.pure full
%define api.prefix {cncfs_xml_}
%param {cncfs::InputStream& stream} {cncfs::XmlParserSink& sink}
%parse-param {cncfs::StringPairList& attributes}
%expect 0

%union {
  cncfs::StringBuffer* string;
}

%token TOKEN_NONE 258
%token <string> TOKEN_VALUE 259
%token <string> TOKEN_NAME 260
%token '<' '?' '>' '!' '-' '/' '=' '"' '\''

%destructor { cncfs::Release(&$$); } <string>

%start document

%%

document
  : %empty
  | prolog
  | prolog items
  | items
  ;

prolog
  : '<' '?' TOKEN_NAME attributes '?' '>'
    {
      cncfs::SharedString name = cncfs::SharedString::Adopt($3);
      if (!sink.AddChildTaking(name, attributes)) YYNOMEM;
    }
  ;

items
  : item
  | items item
  ;

item
  : emptyElement
  | comment
  | startTag endTag
  | startTag items endTag
  | startTag TOKEN_VALUE endTag
    {
      /* The end tag has taken the cursor back to the parent: the element just closed is its
         last child. */
      sink.GoFirstChild();
      sink.GoLastSibling();
      sink.SetText(cncfs::SharedString::Adopt($2));
      sink.GoParent();
    }
  ;

commentStart
  : %empty
    { cncfs::XmlLexer::BeginSkip(); }
  ;

comment
  : '<' '!' '-' '-' commentStart '>'
    { cncfs::XmlLexer::EndSkip(); }
  ;

emptyElement
  : '<' TOKEN_NAME attributes '/' '>'
    {
      cncfs::SharedString name = cncfs::SharedString::Adopt($2);
      if (!sink.AddChildTaking(name, attributes)) YYNOMEM;
    }
  ;

startTag
  : '<' TOKEN_NAME attributes '>'
    {
      /* The new node is the last child of the cursor node: the cursor moves onto it. */
      cncfs::SharedString name = cncfs::SharedString::Adopt($2);
      if (!sink.AddChildTaking(name, attributes)) YYNOMEM;
      sink.GoFirstChild();
      sink.GoLastSibling();
    }
  ;

endTag
  : '<' '/' TOKEN_NAME '>'
    {
      /* The name is not compared with the start tag's: an end tag closes the innermost open
         element. */
      sink.GoParent();
      cncfs::Release(&$3);
    }
  ;

attributes
  : %empty
    { attributes.ClearKeepingRoom(); }
  | attributes attribute
  ;

attribute
  : TOKEN_NAME '=' '"' TOKEN_VALUE '"'
    {
      cncfs::StringPair pair(cncfs::SharedString::Adopt($1), cncfs::SharedString::Adopt($4));
      if (attributes.AppendTaking(pair) < 0) YYNOMEM;
    }
  | TOKEN_NAME '=' '"' '"'
    {
      cncfs::StringPair pair(cncfs::SharedString::Adopt($1), cncfs::SharedString());
      if (attributes.AppendTaking(pair) < 0) YYNOMEM;
    }
  | TOKEN_NAME '=' '\'' TOKEN_VALUE '\''
    {
      cncfs::StringPair pair(cncfs::SharedString::Adopt($1), cncfs::SharedString::Adopt($4));
      if (attributes.AppendTaking(pair) < 0) YYNOMEM;
    }
  | TOKEN_NAME '=' '\'' '\''
    {
      cncfs::StringPair pair(cncfs::SharedString::Adopt($1), cncfs::SharedString());
      if (attributes.AppendTaking(pair) < 0) YYNOMEM;
    }
  ;

%%

/* The token kinds of the lexer are the parser's. */
static_assert(TOKEN_NONE == cncfs::TOKEN_NONE, "token kinds of lexer and parser differ");
static_assert(TOKEN_VALUE == cncfs::TOKEN_VALUE, "token kinds of lexer and parser differ");
static_assert(TOKEN_NAME == cncfs::TOKEN_NAME, "token kinds of lexer and parser differ");

static int yylex(YYSTYPE* value, cncfs::InputStream& stream, cncfs::XmlParserSink& sink) {
  static_cast<void>(sink);
  cncfs::StringBuffer* string = nullptr;
  int32_t kind = cncfs::XmlLexer::NextTokenBlock(&string, stream);
  value->string = string;
  /* Kind 256 is the parser's own error token, which would end the parse without a report; like
     every other kind that no rule names, it is an undefined token. */
  if (kind == CNCFS_XML_error) kind = CNCFS_XML_UNDEF;
  return kind;
}

static void yyerror(cncfs::InputStream& stream, cncfs::XmlParserSink& sink,
                    cncfs::StringPairList& attributes, const char* message) {
  static_cast<void>(attributes);
  cncfs::XmlParser::ReportError(stream, sink, message);
}

namespace cncfs {

int32_t XmlParser::Parse(InputStream& stream, XmlParserSink& sink) {
  XmlLexer::ResetLexer();
  XmlLexer::ShareTokens(true);
  StringPairList attributes;
  const int32_t result = yyparse(stream, sink, attributes);
  XmlLexer::ShareTokens(false);
  /* When a token string could not be allocated the lexer ended the input early: whatever the
     parser made of the cut-short document, it was not the whole document. */
  if (XmlLexer::MemoryFailed()) return kMemoryExhausted;
  return result;
}

void XmlParser::ReportError(InputStream& stream, XmlParserSink& sink, const char* message) {
  static_cast<void>(stream);
  static_cast<void>(sink);
  static_cast<void>(message);
  XmlLexer::ResetBuffer();
}

}  // namespace cncfs
