// XmlParser: the accepted dialect, syntax errors, the order of the node events, stack limits,
// restarts after a failure, and memory failures, all checked against the tree a sink records.
#include "XmlParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AllocationSweep.h"
#include "Memory.h"
#include "MemoryStream.h"
#include "StreamBytes.h"
#include "Tree.h"
#include "XmlLexer.h"

namespace cncfs {
namespace {

using namespace std::string_literals;

// A consumer that keeps a small tree of its own, below a receiving node, and logs every event.
class RecordingSink : public NodeEvents {
 public:
  struct Node {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
  };

  RecordingSink() { top_.name = "KvXmlDocument"; }

  bool Open(SharedString& name, StringPairList& attributes, const NodePlace& place) override {
    if (refusedAdd == lexerByteAtAdd.size()) return false;  // as when memory for it ran out
    static const char* const kForms[] = {"empty", "start", "record"};
    calls.push_back("open " + std::string(name.CStr()) + " " + std::to_string(place.depth) + " " +
                    kForms[static_cast<int>(place.form)]);
    // The lexer's current byte tells whether the parser read a token past the tag.
    lexerByteAtAdd.push_back(static_cast<char>(XmlLexer::State().currentChar));
    auto node = std::make_unique<Node>();
    node->name = name.CStr();
    for (uint32_t i = 0; i < attributes.Count(); ++i) {
      node->attributes.emplace_back(attributes.At(i).key.CStr(), attributes.At(i).value.CStr());
    }
    node->parent = cursor_;
    cursor_->children.push_back(std::move(node));
    cursor_ = cursor_->children.back().get();
    return true;
  }
  bool Open(SharedString&, XmlAttributeList&, const NodePlace&) override {
    ADD_FAILURE() << "the parser hands its own attribute lists";
    return false;
  }
  void Text(SharedString& text) override {
    calls.push_back("text " + std::string(text.CStr()));
    cursor_->text = text.CStr();
  }
  void Close() override {
    calls.push_back("close");
    if (cursor_->parent == nullptr) {
      ADD_FAILURE() << "a close with no node open";
      return;
    }
    cursor_ = cursor_->parent;
  }
  void End(int32_t result) override {
    calls.push_back("end " + std::to_string(result));
    ++ends;
  }

  // The receiving node's children, ';' between them; a node is its name, then [name=value,...],
  // then {text} when it has text, then (child,...).
  std::string Shape() const {
    std::string out;
    for (const auto& child : top_.children) {
      if (!out.empty()) out += ';';
      Append(*child, &out);
    }
    return out;
  }
  // Whether every node opened was closed.
  bool AllClosed() const { return cursor_ == &top_; }

  std::vector<std::string> calls;
  std::vector<char> lexerByteAtAdd;
  int ends = 0;
  // The index of the node Open refuses; none by default.
  std::size_t refusedAdd = SIZE_MAX;

 private:
  static void Append(const Node& node, std::string* out) {
    *out += node.name;
    if (!node.attributes.empty()) {
      *out += '[';
      for (std::size_t i = 0; i < node.attributes.size(); ++i) {
        if (i != 0) *out += ',';
        *out += node.attributes[i].first + '=' + node.attributes[i].second;
      }
      *out += ']';
    }
    if (!node.text.empty()) *out += '{' + node.text + '}';
    if (!node.children.empty()) {
      *out += '(';
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (i != 0) *out += ',';
        Append(*node.children[i], out);
      }
      *out += ')';
    }
  }

  Node top_;
  Node* cursor_ = &top_;
};

struct Outcome {
  int32_t result;
  std::string shape;
  bool allClosed;
  // Storage blocks the parse left allocated; the parser must leave none.
  long leakedBlocks;
};

Outcome ParseText(const std::string& input, RecordingSink& sink) {
  const std::unique_ptr<MemoryStream> stream = test::StreamOf(input);
  const long live = memory_faults::LiveBlocks();
  const int32_t result = XmlParser::Parse(*stream, sink);
  return {result, sink.Shape(), sink.AllClosed(), memory_faults::LiveBlocks() - live};
}

Outcome ParseText(const std::string& input) {
  RecordingSink sink;
  return ParseText(input, sink);
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct AcceptedCase {
  const char* what;
  std::string input;
  std::string shape;
};

TEST(XmlParserTest, AcceptsTheDialect) {
  const AcceptedCase cases[] = {
      {"empty input", "", ""},
      {"whitespace only", " \t\r\n ", ""},
      {"declaration alone", R"(<?xml version="1.0"?>)", "xml[version=1.0]"},
      {"declaration first, then the element", "<?xml version=\"1.0\" encoding='UTF-8'?>\n<root/>\n",
       "xml[version=1.0,encoding=UTF-8];root"},
      {"any prolog name", R"(<?setup a="b"?><x/>)", "setup[a=b];x"},
      {"several top-level elements", "<a/><b></b><c>t</c>", "a;b;c{t}"},
      {"nested items", "<r>\n <a><b/></a>\n <c k=\"v\">x</c>\n</r>", "r(a(b),c[k=v]{x})"},
      {"end tag of another name", "<a>text</b>", "a{text}"},
      {"end tags close the innermost element", "<a><b></a></b><c/>", "a(b);c"},
      {"whitespace-only content keeps empty text", "<a> \n\t </a>", "a"},
      {"text byte for byte", "<a>\n  x &amp; y  \n</a>", "a{\n  x &amp; y  \n}"},
      {"quoted text holds a less-than", "<a>say \"x<y\" now</a>", "a{say \"x<y\" now}"},
      {"greater-than in text", "<a>1 > 0</a>", "a{1 > 0}"},
      {"double quotes, apostrophes, empty values", R"(<a b="c" d='e' f="" g=''/>)",
       "a[b=c,d=e,f=,g=]"},
      {"whitespace around equals", "<a b = \"c\"\n\tf\t=\t'g' />", "a[b=c,f=g]"},
      {"duplicate names kept in order", R"(<a x="1" x="2" x="1"/>)", "a[x=1,x=2,x=1]"},
      {"values hold tag characters and spaces", R"(<a b="<c/> d=e >"/>)", "a[b=<c/> d=e >]"},
      {"names with digits, hyphens and underscores", "<1a-b_c x-1_y=\"z\"/>", "1a-b_c[x-1_y=z]"},
      {"comment with quotes, less-thans and hyphens", "<!-- '\"< -- - -->  <a/>", "a"},
      {"comment body starting with a quote", "<!--\"<b x='--><a/>", "a"},
      {"comment straight before a tag", "<!--c--><a/>", "a"},
      {"empty comment", "<!---->", ""},
      {"comments among child elements", "<a><!--c--><b/><!--d--></a>", "a(b)"},
      {"text after the last element is ignored", "<a/>trailing text", "a"},
      {"text after the prolog is ignored", "<?xml?>tail", "xml"},
      // After a comment the lexer reads in tag mode, and the end of input drops the name it was
      // building.
      {"a name running to the end after a final comment", "<a/><!--c-->tail", "a"},
      {"attributes of a start tag with text", "<a k=\"v\">t</a>", "a[k=v]{t}"},
      {"attribute lists of tag after tag, longer, shorter, renamed, none",
       "<r a=\"1\" b=\"2\"><s a=\"3\" b=\"4\" c=\"5\"/><t a=\"6\" x=\"7\" c=\"8\" d=\"9\"/><u/>"
       "<v a=\"1\"\n b='2'/><w\na = \"3\" b=\"4\"/></r>",
       "r[a=1,b=2](s[a=3,b=4,c=5],t[a=6,x=7,c=8,d=9],u,v[a=1,b=2],w[a=3,b=4])"},
      {"the prolog's attribute names, then an element's",
       R"(<?xml version="1" e="u"?><a version="2"/>)", "xml[version=1,e=u];a[version=2]"},
  };
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = ParseText(c.input);
    EXPECT_EQ(outcome.result, XmlParser::kAccepted);
    EXPECT_EQ(outcome.shape, c.shape);
    EXPECT_TRUE(outcome.allClosed);
    EXPECT_EQ(outcome.leakedBlocks, 0);
  }
}

struct RejectedCase {
  const char* what;
  std::string input;
  // The nodes added before the error, which stay in the tree.
  std::string shape;
};

TEST(XmlParserTest, RejectsWhatTheDialectLacks) {
  const RejectedCase cases[] = {
      {"text then a child element", "<a>text<b/></a>", "a"},
      {"a child element then text", "<a><b/>text</a>", "a(b)"},
      {"text after a comment inside an element", "<a><!--c-->text</a>", "a"},
      {"text after a final comment", "<a/><!--c-->text\n", "a"},
      {"a comment ends at its first greater-than", "<!-- a > b --><x/>", ""},
      {"text before the first element", "text<a/>", ""},
      {"text between top-level elements", "<a/>x<b/>", "a"},
      {"missing end tag", "<a><b k=\"v\"></b>", "a(b[k=v])"},
      {"missing end tag after text", "<a>text", "a"},
      {"end tag without start tag", "</a>", ""},
      {"end tag with attributes", "<a></a b=\"c\">", "a"},
      {"unclosed comment", "<a><!-- never closed", "a"},
      {"comment with one hyphen", "<!-x--><a/>", ""},
      {"unquoted value", "<a b=c/>", ""},
      {"attribute without value", "<a b/>", ""},
      {"attribute without equals", "<a b \"c\"/>", ""},
      {"value opened by a double quote, closed by an apostrophe", "<a b=\"c'/>", ""},
      {"colon in an element name", "<a:b/>", ""},
      {"period in an element name", "<a.b/>", ""},
      {"colon in an attribute name", "<a x:y=\"1\"/>", ""},
      {"name starting with an underscore", "<_a/>", ""},
      {"byte above 127 in a tag", "<a\xC3\xA4/>", ""},
      {"byte 0 in a tag ends the input", "<a/><b\0/>"s, "a"},
      {"document type declaration", "<!DOCTYPE a><a/>", ""},
      {"CDATA section", "<a><![CDATA[x]]></a>", "a"},
      {"processing instruction after the start", "<a/><?pi x=\"1\"?>", "a"},
      {"second prolog", "<?xml?><?xml?>", "xml"},
      {"prolog without question mark", "<?xml>", ""},
      {"ampersand in a tag", "<a &b;/>", ""},
      {"empty tag", "<>", ""},
      {"lone less-than", "<", ""},
  };
  for (const RejectedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = ParseText(c.input);
    EXPECT_EQ(outcome.result, XmlParser::kSyntaxError);
    EXPECT_EQ(outcome.shape, c.shape);
    EXPECT_EQ(outcome.leakedBlocks, 0);
  }
}

// Every exit of a failed parse frees what the stack and the lookahead hold: cutting a document
// anywhere inside its single element leaves it unclosed.
TEST(XmlParserTest, EveryCutShortDocumentFailsAndFreesItsValues) {
  const std::string document =
      "<root a=\"1\" b='2' c=\"\">\n <!-- note -->\n <x y=\"z\"/>\n <t>some text</t>\n"
      " <e></e>\n</root>";
  ASSERT_EQ(ParseText(document).result, XmlParser::kAccepted);
  for (std::size_t length = 1; length < document.size(); ++length) {
    SCOPED_TRACE(document.substr(0, length));
    const Outcome outcome = ParseText(document.substr(0, length));
    EXPECT_EQ(outcome.result, XmlParser::kSyntaxError);
    EXPECT_EQ(outcome.leakedBlocks, 0);
  }
}

// Each node is opened with its depth and how it was written, its text comes just before its
// close, and the end comes once, with the parse's result, whatever ended it.
TEST(XmlParserTest, EventsComeInDocumentOrder) {
  struct Case {
    std::string input;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"<?xml?><a><b>t</b><c/><d></d></a>",
       {"open xml 0 empty", "close", "open a 0 start", "open b 1 start", "text t", "close",
        "open c 1 empty", "close", "open d 1 start", "close", "close", "end 0"}},
      // Text without its end tag is no element's.
      {"<a><b>t", {"open a 0 start", "open b 1 start", "end 1"}},
      {"<a>t<b/>", {"open a 0 start", "end 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 40));
    RecordingSink sink;
    static_cast<void>(ParseText(c.input, sink));
    EXPECT_EQ(sink.calls, c.calls);
    EXPECT_EQ(sink.ends, 1);
  }
  // At the stack limit: the start tags that fit, then the end as memory exhausted.
  RecordingSink sink;
  static_cast<void>(ParseText(Repeat("<a>", 9995) + "<b/>", sink));
  ASSERT_EQ(sink.calls.size(), 9996u);
  EXPECT_EQ(sink.calls[9994], "open a 9994 start");
  EXPECT_EQ(sink.calls.back(), "end 2");
}

// A tag's action runs as soon as its greater-than is shifted, before the next token is read: the
// lexer still stands on that greater-than.
TEST(XmlParserTest, TagsAreReducedBeforeTheNextTokenIsRead) {
  RecordingSink sink;
  ASSERT_EQ(ParseText("<?xml?>\n<a k=\"v\">\n<b>text</b><c/></a>tail", sink).result,
            XmlParser::kAccepted);
  EXPECT_EQ(sink.lexerByteAtAdd, (std::vector<char>{'>', '>', '>', '>'}));
  EXPECT_EQ(sink.Shape(), "xml;a[k=v](b{text},c)");
}

// Each open element holds one stack entry, and closing the innermost one needs five more above
// the bottom entry: depth d needs d + 5 entries. 10000 entries fit and no more, so depth 9995 is
// the deepest that fits; an empty tag inside 9994 start tags needs exactly 10000 too.
TEST(XmlParserTest, NestingBeyondTheStackLimitIsMemoryExhaustion) {
  const int deepest = 9995;
  EXPECT_EQ(ParseText(Repeat("<a>", 9994) + "<b/>" + Repeat("</a>", 9994)).result,
            XmlParser::kAccepted);
  EXPECT_EQ(ParseText(Repeat("<a>", 9995) + "<b/>" + Repeat("</a>", 9995)).result,
            XmlParser::kMemoryExhausted);
  const Outcome fits = ParseText(Repeat("<a>", deepest) + Repeat("</a>", deepest));
  EXPECT_EQ(fits.result, XmlParser::kAccepted);
  EXPECT_TRUE(fits.allClosed);
  EXPECT_EQ(fits.leakedBlocks, 0);

  RecordingSink sink;
  const Outcome tooDeep = ParseText(Repeat("<a>", deepest + 1) + Repeat("</a>", deepest + 1), sink);
  EXPECT_EQ(tooDeep.result, XmlParser::kMemoryExhausted);
  EXPECT_EQ(tooDeep.leakedBlocks, 0);
  // The error report emptied the lexer's buffer.
  EXPECT_EQ(XmlLexer::State().bufferFill, 0);

  const Outcome unclosed = ParseText(Repeat("<a b=\"c\">", 20000));
  EXPECT_EQ(unclosed.result, XmlParser::kMemoryExhausted);
  EXPECT_EQ(unclosed.leakedBlocks, 0);
}

// Whatever state a failed parse leaves in the lexer (in quotes, in a comment, in text, in the
// middle of a buffer), the next document parses as it does first thing in the process.
TEST(XmlParserTest, AFailedParseDoesNotAffectTheNext) {
  const std::string next = "<a b=\"c\"><d>text</d></a>";
  const Outcome first = ParseText(next);
  ASSERT_EQ(first.result, XmlParser::kAccepted);
  const std::string failing[] = {
      "<a b=\"open value",
      "<a><!-- open comment",
      "<a>open text",
      "<a b=c/>" + Repeat("<x y=\"z\"/>", 300),
      "<a>" + Repeat("<b>", 10000),
  };
  for (const std::string& input : failing) {
    SCOPED_TRACE(input.substr(0, 40));
    EXPECT_NE(ParseText(input).result, XmlParser::kAccepted);
    const Outcome again = ParseText(next);
    EXPECT_EQ(again.result, first.result);
    EXPECT_EQ(again.shape, first.shape);
  }
}

TEST(XmlParserTest, ASyntaxErrorEmptiesTheLexerBuffer) {
  const Outcome outcome = ParseText("<a b=c/>" + Repeat("<x/>", 100));
  EXPECT_EQ(outcome.result, XmlParser::kSyntaxError);
  EXPECT_EQ(XmlLexer::State().bufferFill, 0);
  EXPECT_EQ(XmlLexer::State().bufferPos, 0);
}

// A stream that hands out its bytes where it holds them, in one block followed by a byte 0, as a
// description file is read.
class InPlaceStream : public InputStream {
 public:
  explicit InPlaceStream(std::string data) : data_(std::move(data)) {}

  bool IsOpen() const override { return true; }
  void Rewind() override { position_ = 0; }
  bool IsEof() override { return position_ == data_.size(); }
  void Close() override {}
  int32_t GetError() const override { return kOk; }
  int32_t Open(const char*) override { return kOk; }
  int32_t Size() override { return static_cast<int32_t>(data_.size()); }
  int32_t Read(void*, int32_t) override { return 0; }
  bool CanReadInPlace() const override { return true; }
  int32_t ReadInPlace(const unsigned char** bytes) override {
    *bytes = reinterpret_cast<const unsigned char*>(data_.c_str()) + position_;
    const auto n = static_cast<int32_t>(data_.size() - position_);
    position_ = data_.size();
    return n;
  }

 private:
  std::string data_;
  std::size_t position_ = 0;
};

// However a parse ends (accepted, at a byte 0 with bytes after it, at a syntax error, at the end
// of input inside a value), the lexer keeps no pointer into the input, which may go away with the
// stream, and nothing stays buffered.
TEST(XmlParserTest, TheLexerLetsGoOfTheInputWhenTheParseEnds) {
  const std::string inputs[] = {
      "<a b=\"c\"><d>text</d></a>",
      std::string("<a/>\0<b/>", 9),
      "<a b=c/>" + Repeat("<x/>", 100),
      "<a b=\"open value",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.substr(0, 20));
    for (const bool inPlace : {true, false}) {
      RecordingSink sink;
      auto stream = std::make_unique<InPlaceStream>(input);
      const std::unique_ptr<MemoryStream> copied = test::StreamOf(input);
      static_cast<void>(XmlParser::Parse(inPlace ? static_cast<InputStream&>(*stream) : *copied,
                                         sink));  // any result
      stream.reset();
      EXPECT_EQ(XmlLexer::State().bytes, nullptr);
      EXPECT_EQ(XmlLexer::State().bufferFill, 0);
      EXPECT_EQ(XmlLexer::State().bufferPos, 0);
    }
  }
}

// Makes the n-th allocation fail for every n until a parse runs through without an injected
// failure. A failure that hit the parse (the consumer allocates no storage block) must end it with
// kMemoryExhausted, never with a tree taken for complete; nothing may leak. Returns how many
// failures hit the parser's own allocations rather than the lexer's.
long SweepMemoryFailures(const std::string& input, const std::string& shape) {
  long parserFailures = 0;
  test::AllocationSweep sweep;
  while (sweep.Next()) {
    SCOPED_TRACE(sweep.Run());
    RecordingSink sink;
    const std::unique_ptr<MemoryStream> stream = test::StreamOf(input);
    const long live = memory_faults::LiveBlocks();
    sweep.Arm();
    const int32_t result = XmlParser::Parse(*stream, sink);
    const bool fired = sweep.Disarm();
    EXPECT_EQ(memory_faults::LiveBlocks(), live);
    if (fired) {
      EXPECT_EQ(result, XmlParser::kMemoryExhausted);
      if (!XmlLexer::MemoryFailed()) ++parserFailures;
    } else {
      EXPECT_EQ(result, XmlParser::kAccepted);
      EXPECT_EQ(sink.Shape(), shape);
    }
  }
  EXPECT_TRUE(sweep.Completed());
  return parserFailures;
}

TEST(XmlParserTest, MemoryFailuresEndTheParseAsMemoryExhaustion) {
  // Trailing text and whitespace make the last allocations fall after the last element, where an
  // end of input taken at face value would accept the document.
  const long listFailures = SweepMemoryFailures(
      "<?xml version=\"1.0\"?>\n<root a=\"1\" b='2' c=\"\">\n  <c>some text</c>\n"
      "  <!-- note -->\n  <d e=\"f\"/>\n</root>\n trailing",
      "xml[version=1.0];root[a=1,b=2,c=](c{some text},d[e=f])");
  // Appending to attribute lists allocates their element blocks.
  EXPECT_GT(listFailures, 0);
}

// A node the consumer cannot take ends the parse: the nodes after it would land under the wrong
// parent.
TEST(XmlParserTest, NodeTheConsumerRefusesEndsTheParseAsMemoryExhaustion) {
  const std::string input = "<?xml v='1'?><a><b/><c><d/></c></a>";
  for (std::size_t refused = 0; refused < 5; ++refused) {
    RecordingSink sink;
    sink.refusedAdd = refused;
    const std::unique_ptr<MemoryStream> stream = test::StreamOf(input);
    EXPECT_EQ(XmlParser::Parse(*stream, sink), XmlParser::kMemoryExhausted) << refused;
    EXPECT_EQ(sink.lexerByteAtAdd.size(), refused);
    EXPECT_EQ(sink.calls.back(), "end 2");
  }
}

TEST(XmlParserTest, StackGrowthFailureIsMemoryExhaustion) {
  // 300 open elements outgrow the 200 entries the stacks start with.
  const long stackFailures = SweepMemoryFailures(Repeat("<a>", 300) + Repeat("</a>", 300),
                                                 Repeat("a(", 299) + "a" + Repeat(")", 299));
  EXPECT_GT(stackFailures, 0);
}

}  // namespace
}  // namespace cncfs
