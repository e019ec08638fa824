// XmlParser: the syntax rules of the XML reader, parsed by hand as the LALR(1) automaton of the
// rules parses them.
//
// The rules, with what each one does when it is recognised:
//
//   document     : (empty) | prolog | prolog items | items
//   prolog       : '<' '?' NAME attributes '?' '>'        open and close the node
//   items        : item | items item
//   item         : emptyElement | comment | startTag endTag | startTag items endTag
//                | startTag VALUE endTag                  text to the element, then close it
//   commentStart : (empty)                                BeginSkip
//   comment      : '<' '!' '-' '-' commentStart '>'       EndSkip
//   emptyElement : '<' NAME attributes '/' '>'            open and close the node
//   startTag     : '<' NAME attributes '>'                open the node
//   endTag       : '<' '/' NAME '>'                       close the innermost open node
//   attributes   : (empty)                                empty the list
//                | attributes attribute
//   attribute    : NAME '=' '"' VALUE '"' | NAME '=' '"' '"'
//                | NAME '=' '\'' VALUE '\'' | NAME '=' '\'' '\''    append to the list
//
// Every rule with an action is reduced as soon as the token that completes it is shifted, before
// the lexer is asked for another token, and the rules without action are reduced before the next
// one is needed; so the code below runs each action right after taking that token, and asks the
// lexer for a token only where the automaton needs one to decide. A token that no rule allows
// there is a syntax error, found at the same token as the automaton finds it.
//
// The parse stack is kept as the automaton keeps it, one entry per symbol above a bottom entry,
// because its limit is part of the dialect: it holds 200 entries at first and doubles when it is
// full, up to 10000 entries; the entry that would be the 10001st, or memory that runs out for a
// larger stack, ends the parse as memory exhausted. Each entry records its symbol, which tells an
// item completed whether items of its level came before it.
#include "XmlParser.h"

#include <cstring>

#include "Memory.h"
#include "StringBuffer.h"
#include "XmlLexer.h"

namespace cncfs {

namespace {

// kObserved: an observer is told where each part stands. The parse without one is compiled
// apart, so that it runs exactly the steps it always ran.
template <bool kObserved>
class Parsing {
 public:
  Parsing(InputStream& stream, NodeEvents& events, StringPairList& attributes,
          XmlParserObserver* observer)
      : stream_(stream), events_(events), attributes_(attributes), observer_(observer) {
    marks_[0] = kBottom;
  }
  Parsing(const Parsing&) = delete;
  Parsing& operator=(const Parsing&) = delete;
  ~Parsing() {
    Release(&token_);
    if (marks_ != fixed_) MemoryFree(marks_);
  }

  int32_t Run();

 private:
  // The symbols an entry records; only whether it is items matters to the code.
  enum Symbol : uint8_t { kBottom, kItems, kOther };
  // Where the parse stands between items: before anything, at the top level after the prolog or
  // an item, just inside an element, inside an element after an item, after an element's text.
  enum Place { kStart, kTop, kOpened, kInside, kInText };

  static constexpr uint32_t kFirstEntries = 200;
  static constexpr uint32_t kMostEntries = 10001;  // reaching it ends the parse

  // Takes the next token from the lexer; its string, if any, waits in token_.
  int32_t Next() {
    Release(&token_);
    kind_ = XmlLexer::NextTokenBlock(&token_, stream_);
    return kind_;
  }
  // Where the token read last begins.
  static XmlPosition TokenPosition() {
    const XmlLexerState& state = XmlLexer::State();
    return {state.tokenLine, state.tokenColumn};
  }
  // The string of the token read last, taken over.
  SharedString TakeToken() {
    StringBuffer* block = token_;
    token_ = nullptr;
    return SharedString::Adopt(block);
  }
  // One more entry; false when the stack cannot hold it.
  // Inlined wherever it is used: it runs for every token.
  __attribute__((always_inline)) bool Push(Symbol symbol) {
    marks_[entries_++] = symbol;
    return entries_ != capacity_ || Grow();
  }
  // Replaces the top count entries by one entry of symbol (a reduction's go-to), which never
  // needs more room than the entries it replaces.
  void Reduce(uint32_t count, Symbol symbol) {
    entries_ -= count;
    marks_[entries_++] = symbol;
  }
  bool Grow();

  int32_t SyntaxError() { return Fail(XmlParser::kSyntaxError, "syntax error"); }
  int32_t Exhausted() { return Fail(XmlParser::kMemoryExhausted, "memory exhausted"); }
  int32_t Fail(int32_t result, const char* message) {
    XmlParser::ReportError(stream_, events_, message);
    return result;
  }

  // The parts after the opening less-than, which is on the stack; the current token is the one
  // after it. 0 when the part was read, or the parse's result.
  int32_t Prolog();
  // The tag whose name is the current token. With plain, the parts of the tag that the lexer
  // found in one step: the attributes whose strings can be made are taken from there, and the
  // tag's end as well when they all are.
  int32_t Tag(const PlainTag* plain = nullptr);
  // Puts the attributes of a plain tag to the list, as PutAttribute would one by one, up to the
  // first one whose strings cannot be made; the number read. *exhausted when the list could not
  // be written or grow.
  uint32_t PutPlainAttributes(const PlainTag& plain, bool* exhausted);
  int32_t Comment();
  int32_t EndTag();
  // The end tag's entries are on the stack: its action and the reductions up to items.
  void CloseElement();
  // Attributes, once the empty attribute list is on the stack; ends with the first token that
  // begins no attribute as the current one. In a tag (inTag), a plain "/>" that follows is taken
  // in one step: the current token is then the "/", with the ">" read already (endTaken_).
  int32_t Attributes(bool inTag);
  // The attribute after those of the tag read so far: written over the one that the list holds
  // at that place from an earlier tag, whose name it keeps when nameKnown, or appended. Lists
  // of tag after tag mostly repeat their names, which need not be made again. False when the list
  // cannot grow.
  bool PutAttribute(SharedString&& name, bool nameKnown, SharedString&& value);
  // The name the list holds from an earlier tag at the next attribute's place; null for none.
  const char* KnownName() const {
    return attributeCount_ < attributes_.Count() ? attributes_.At(attributeCount_).key.CStr()
                                                 : nullptr;
  }
  // Drops what the list holds beyond the tag's attributes, before the list is handed over.
  bool EndAttributes();
  // An item is the top entry: it joins the items of its level.
  void ItemDone() {
    Reduce(marks_[entries_ - 2] == kItems ? 2 : 1, kItems);
    place_ = open_ == 0 ? kTop : kInside;
  }

  InputStream& stream_;
  NodeEvents& events_;
  StringPairList& attributes_;
  // Told where each part stands; the steps that take several tokens at once are left out with
  // one, since they keep no place for each.
  XmlParserObserver* observer_;
  int32_t kind_ = 0;
  StringBuffer* token_ = nullptr;
  SharedString text_ = SharedString::Adopt(nullptr);  // the text of the element being closed
  Place place_ = kStart;
  uint32_t open_ = 0;            // elements open
  uint32_t attributeCount_ = 0;  // of the tag being read; attributes_ may hold more
  bool endTaken_ = false;
  uint8_t fixed_[kFirstEntries];
  uint8_t* marks_ = fixed_;
  uint32_t entries_ = 1;  // the bottom entry
  uint32_t capacity_ = kFirstEntries;
};

template <bool kObserved>
bool Parsing<kObserved>::Grow() {
  if (capacity_ >= kMostEntries) return false;
  const uint32_t capacity = capacity_ * 2 < kMostEntries ? capacity_ * 2 : kMostEntries;
  auto* grown = static_cast<uint8_t*>(MemoryAllocate(capacity));
  if (grown == nullptr) return false;
  std::memcpy(grown, marks_, entries_);
  if (marks_ != fixed_) MemoryFree(marks_);
  marks_ = grown;
  capacity_ = capacity;
  return true;
}

template <bool kObserved>
int32_t Parsing<kObserved>::Run() {
  for (;;) {
    // The plain start of a tag, or a plain end tag, is taken in one step when its entries fit
    // without growing the stack.
    // A plain tag is found whole, its start with its attributes and its end, when the entries of
    // its start and of any one attribute fit without growing the stack.
    if ((place_ == kTop || place_ == kOpened || place_ == kInside) && entries_ + 8 < capacity_ &&
        !kObserved) {
      // The names of the attributes the list holds from the tag before are those expected.
      PlainTag plain;
      plain.expectedCount = attributes_.Count() < PlainTag::kMostAttributes
                                ? attributes_.Count()
                                : PlainTag::kMostAttributes;
      for (uint32_t k = 0; k < plain.expectedCount; ++k) {
        plain.expected[k] = attributes_.At(k).key.CStr();
      }
      const int32_t taken = XmlLexer::ScanPlainTag(open_ != 0, &plain);
      if (taken == '/') {
        kind_ = '>';
        for (int i = 0; i < 4; ++i) Push(kOther);  // '<' '/' NAME '>'
        CloseElement();
        continue;
      }
      if (taken == TOKEN_NAME) {
        // Without memory for the name nothing is taken: the tokens then come one by one.
        if (StringBuffer* name = XmlLexer::MakePlainText(plain.name); name != nullptr) {
          Release(&token_);
          token_ = name;
          kind_ = TOKEN_NAME;
          Push(kOther);  // '<'
          if (const int32_t result = Tag(&plain); result != 0) return result;
          continue;
        }
      }
    } else if ((place_ == kTop || place_ == kOpened || place_ == kInside) &&
               entries_ + 5 < capacity_ && !kObserved) {
      StringBuffer* name = nullptr;
      const int32_t taken = XmlLexer::NextPlainTag(open_ != 0, &name);
      if (taken == TOKEN_NAME) {
        Release(&token_);
        token_ = name;
        kind_ = TOKEN_NAME;
        Push(kOther);  // '<'
        if (const int32_t result = Tag(); result != 0) return result;
        continue;
      }
      if (taken == '/') {
        kind_ = '>';
        for (int i = 0; i < 4; ++i) Push(kOther);  // '<' '/' NAME '>'
        CloseElement();
        continue;
      }
    }
    Next();
    if (kind_ == 0) {
      // The end of input completes a document only between top-level items.
      return place_ == kStart || place_ == kTop ? XmlParser::kAccepted : SyntaxError();
    }
    if (kind_ == TOKEN_VALUE && place_ == kOpened) {
      text_ = TakeToken();
      if (!Push(kOther)) return Exhausted();
      place_ = kInText;
      continue;
    }
    if (kind_ != '<') return SyntaxError();
    if (!Push(kOther)) return Exhausted();
    if constexpr (kObserved) observer_->TagStart(TokenPosition());
    Next();
    int32_t result = 0;
    if (kind_ == '?' && place_ == kStart) {
      result = Prolog();
    } else if (kind_ == TOKEN_NAME && place_ != kInText) {
      result = Tag();
    } else if (kind_ == '!' && place_ != kInText) {
      result = Comment();
    } else if (kind_ == '/' && open_ != 0) {
      result = EndTag();
    } else {
      return SyntaxError();
    }
    if (result != 0) return result;
  }
}

template <bool kObserved>
bool Parsing<kObserved>::PutAttribute(SharedString&& name, bool nameKnown, SharedString&& value) {
  if (attributeCount_ < attributes_.Count()) {
    StringPair* pair = attributes_.MutableAt(attributeCount_);
    if (pair == nullptr) return false;
    if (!nameKnown) pair->key = std::move(name);
    pair->value = std::move(value);
  } else {
    StringPair pair(std::move(name), std::move(value));
    if (attributes_.AppendTaking(pair) < 0) return false;
  }
  ++attributeCount_;
  return true;
}

template <bool kObserved>
bool Parsing<kObserved>::EndAttributes() {
  while (attributes_.Count() > attributeCount_) {
    if (!attributes_.RemoveAt(attributes_.Count() - 1, nullptr)) return false;
  }
  return true;
}

template <bool kObserved>
int32_t Parsing<kObserved>::Attributes(bool inTag) {
  for (;;) {
    // A plain attribute is taken in one step when its entries fit without growing the stack, so
    // that no limit or growth could have fallen between its tokens.
    StringBuffer* plainName = nullptr;
    StringBuffer* plainValue = nullptr;
    int32_t plainQuote = 0;
    if (entries_ + 5 < capacity_ && !kObserved &&
        XmlLexer::NextPlainAttribute(&plainName, &plainValue, &plainQuote, KnownName())) {
      kind_ = plainQuote;
      if (!PutAttribute(SharedString::Adopt(plainName), plainName == nullptr,
                        plainValue != nullptr ? SharedString::Adopt(plainValue) : SharedString())) {
        return Exhausted();
      }
      continue;
    }
    // So is the plain end of the tag, both of its bytes for "/>": the parser needs the stack room
    // for the entries of both.
    if (inTag && entries_ + 5 < capacity_ && !kObserved) {
      if (const int32_t end = XmlLexer::NextPlainTagEnd(); end != 0) {
        Release(&token_);
        kind_ = end;
        endTaken_ = end == '/';
        return 0;
      }
    }
    if (Next() != TOKEN_NAME) return 0;
    const XmlPosition at = TokenPosition();
    SharedString name = TakeToken();
    if (!Push(kOther)) return Exhausted();
    if (Next() != '=') return SyntaxError();
    if (!Push(kOther)) return Exhausted();
    const int32_t quote = Next();
    if (quote != '"' && quote != '\'') return SyntaxError();
    if (!Push(kOther)) return Exhausted();
    const XmlPosition open = TokenPosition();
    Next();
    uint32_t symbols = 4;  // name, equals, quote and closing quote
    SharedString value = SharedString::Adopt(nullptr);
    if (kind_ == TOKEN_VALUE) {
      value = TakeToken();
      if (!Push(kOther)) return Exhausted();
      Next();
      ++symbols;
    } else {
      value = SharedString();
    }
    if (kind_ != quote) return SyntaxError();
    if (!Push(kOther)) return Exhausted();
    if constexpr (kObserved) observer_->Attribute(name, value, at, open, TokenPosition());
    if (!PutAttribute(std::move(name), false, std::move(value))) return Exhausted();
    Reduce(symbols, kOther);  // attribute
    Reduce(2, kOther);        // attributes attribute
  }
}

template <bool kObserved>
int32_t Parsing<kObserved>::Prolog() {
  if (!Push(kOther)) return Exhausted();  // '?'
  if (Next() != TOKEN_NAME) return SyntaxError();
  SharedString name = TakeToken();
  if (!Push(kOther)) return Exhausted();
  attributeCount_ = 0;  // the empty attribute list
  if (!Push(kOther)) return Exhausted();
  if (const int32_t result = Attributes(false); result != 0) return result;
  if (kind_ != '?') return SyntaxError();
  if (!Push(kOther)) return Exhausted();
  if (Next() != '>') return SyntaxError();
  if (!Push(kOther)) return Exhausted();
  if (!EndAttributes() || !events_.Open(name, attributes_, {0, NodeForm::kEmpty})) {
    return Exhausted();
  }
  events_.Close();
  Reduce(6, kOther);  // prolog
  place_ = kTop;
  return 0;
}

template <bool kObserved>
uint32_t Parsing<kObserved>::PutPlainAttributes(const PlainTag& plain, bool* exhausted) {
  // The pairs the list holds from an earlier tag are written over where they lie: the list's
  // block is made its own once for all of them.
  const uint32_t held = attributes_.Count();
  StringPair* pairs = nullptr;
  if (held != 0 && plain.attributes != 0) {
    pairs = attributes_.MutableAt(0);
    if (pairs == nullptr) {
      *exhausted = true;
      return 0;
    }
  }
  uint32_t taken = 0;
  for (; taken < plain.attributes; ++taken) {
    StringPair* pair = taken < held ? pairs + taken : nullptr;
    const bool nameKnown = pair != nullptr && plain.asExpected[taken];
    StringBuffer* name = nameKnown ? nullptr : XmlLexer::MakePlainText(plain.names[taken]);
    if (!nameKnown && name == nullptr) break;
    // An empty value is a string without block, as the token path gives it.
    SharedString value;
    if (plain.values[taken].length != 0) {
      StringBuffer* block = XmlLexer::MakePlainText(plain.values[taken]);
      if (block == nullptr) {
        Release(&name);
        break;
      }
      value = SharedString::Adopt(block);
    }
    if (pair != nullptr) {
      if (!nameKnown) pair->key = SharedString::Adopt(name);
      pair->value = std::move(value);
    } else {
      StringPair appended(SharedString::Adopt(name), std::move(value));
      if (attributes_.AppendTaking(appended) < 0) {
        *exhausted = true;  // the attribute was read, but the list cannot hold it
        return taken + 1;
      }
    }
  }
  attributeCount_ = taken;
  return taken;
}

template <bool kObserved>
int32_t Parsing<kObserved>::Tag(const PlainTag* plain) {
  SharedString name = TakeToken();
  if (!Push(kOther)) return Exhausted();
  attributeCount_ = 0;  // the empty attribute list
  if (!Push(kOther)) return Exhausted();
  bool endTaken = false;
  if (plain != nullptr) {
    bool exhausted = false;
    const uint32_t taken = PutPlainAttributes(*plain, &exhausted);
    endTaken = !exhausted && taken == plain->attributes && plain->end != 0;
    XmlLexer::TakePlainTag(*plain, taken, endTaken);
    if (exhausted) return Exhausted();
    if (endTaken) {
      kind_ = plain->end;
      endTaken_ = plain->end == '/';
    }
  }
  if (!endTaken) {
    if (const int32_t result = Attributes(true); result != 0) return result;
  }
  if (kind_ == '/') {
    if (!Push(kOther)) return Exhausted();
    if (endTaken_) {
      endTaken_ = false;
      kind_ = '>';
    } else if (Next() != '>') {
      return SyntaxError();
    }
    if (!Push(kOther)) return Exhausted();
    if (!EndAttributes() || !events_.Open(name, attributes_, {open_, NodeForm::kEmpty})) {
      return Exhausted();
    }
    events_.Close();
    Reduce(5, kOther);  // emptyElement, then item
    ItemDone();
    return 0;
  }
  if (kind_ != '>') return SyntaxError();
  if (!Push(kOther)) return Exhausted();
  // The node stays open up to its end tag.
  if (!EndAttributes() || !events_.Open(name, attributes_, {open_, NodeForm::kStartTag})) {
    return Exhausted();
  }
  Reduce(4, kOther);  // startTag
  ++open_;
  place_ = kOpened;
  return 0;
}

template <bool kObserved>
int32_t Parsing<kObserved>::Comment() {
  if (!Push(kOther)) return Exhausted();  // '!'
  if (Next() != '-') return SyntaxError();
  if (!Push(kOther)) return Exhausted();
  if (Next() != '-') return SyntaxError();
  if (!Push(kOther)) return Exhausted();
  // The empty commentStart: skip mode is on before the comment body is read.
  XmlLexer::BeginSkip();
  if (!Push(kOther)) return Exhausted();
  if (Next() != '>') return SyntaxError();
  if (!Push(kOther)) return Exhausted();
  XmlLexer::EndSkip();
  if constexpr (kObserved) observer_->CommentEnd(TokenPosition());
  Reduce(6, kOther);  // comment, then item
  ItemDone();
  return 0;
}

template <bool kObserved>
int32_t Parsing<kObserved>::EndTag() {
  if (!Push(kOther)) return Exhausted();  // '/'
  if (Next() != TOKEN_NAME) return SyntaxError();
  if (!Push(kOther)) return Exhausted();
  SharedString name = SharedString::Adopt(nullptr);
  if constexpr (kObserved) name = TakeToken();
  if (Next() != '>') return SyntaxError();
  if (!Push(kOther)) return Exhausted();
  Release(&token_);
  if constexpr (kObserved) observer_->EndTagName(name);
  CloseElement();
  return 0;
}

template <bool kObserved>
void Parsing<kObserved>::CloseElement() {
  // The name is not compared with the start tag's: an end tag closes the innermost open element.
  // Its text, read before the end tag, is the element's only once the end tag completes it.
  if (place_ == kInText) {
    events_.Text(text_);
    text_ = SharedString::Adopt(nullptr);
  }
  events_.Close();
  Reduce(4, kOther);                          // endTag
  Reduce(place_ == kOpened ? 2 : 3, kOther);  // item, from startTag [items | text] endTag
  --open_;
  ItemDone();
}

}  // namespace

int32_t XmlParser::Parse(InputStream& stream, NodeEvents& events, XmlParserObserver* observer) {
  XmlLexer::ResetLexer();
  XmlLexer::ShareTokens(true);
  StringPairList attributes;
  int32_t result = 0;
  if (observer == nullptr) {
    Parsing<false> parsing(stream, events, attributes, nullptr);
    result = parsing.Run();
  } else {
    Parsing<true> parsing(stream, events, attributes, observer);
    result = parsing.Run();
  }
  XmlLexer::ShareTokens(false);
  // When a token string could not be allocated the lexer ended the input early: whatever the
  // parser made of the cut-short document, it was not the whole document.
  if (XmlLexer::MemoryFailed()) result = kMemoryExhausted;
  events.End(result);
  if (observer != nullptr) {
    const XmlLexerState& state = XmlLexer::State();
    XmlParseEnd end;
    end.result = result;
    end.at = {state.tokenLine, state.tokenColumn};
    end.dropped = {state.droppedLine, state.droppedColumn};
    // After an end of input the buffer is empty; bytes still in it followed a byte 0 in a tag.
    end.endedAtZero = result == kAccepted && state.bufferFill != 0;
    observer->End(end);
  }
  XmlLexer::EndInput();
  return result;
}

void XmlParser::ReportError(InputStream& stream, NodeEvents& events, const char* message) {
  static_cast<void>(stream);
  static_cast<void>(events);
  static_cast<void>(message);
  XmlLexer::ResetBuffer();
}

}  // namespace cncfs
