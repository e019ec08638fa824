#include "DescriptionReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "InputFile.h"
#include "ResultCode.h"
#include "Stream.h"
#include "StringPair.h"
#include "TextOutput.h"
#include "Tree.h"
#include "XmlDocument.h"
#include "XmlLexer.h"
#include "XmlParser.h"

namespace cncfs::tool {

namespace {

// The bytes of a text description, read as the document loader's memory stream delivers them.
class TextStream : public InputStream {
 public:
  explicit TextStream(const std::string& text) : text_(text) {}

  bool IsOpen() const override { return true; }
  void Rewind() override { position_ = 0; }
  bool IsEof() override { return position_ == text_.size(); }
  void Close() override {}
  int32_t GetError() const override { return kOk; }
  int32_t Open(const char*) override { return kOk; }
  int32_t Size() override { return static_cast<int32_t>(text_.size()); }
  uint32_t Available() override { return static_cast<uint32_t>(text_.size() - position_); }
  int32_t Read(void* buffer, int32_t length) override {
    if (length <= 0) return 0;
    const std::size_t n = std::min(static_cast<std::size_t>(length), text_.size() - position_);
    std::memcpy(buffer, text_.data() + position_, n);
    position_ += n;
    return static_cast<int32_t>(n);
  }

 private:
  const std::string& text_;
  std::size_t position_ = 0;
};

// Where each line of a text begins, to turn lines and columns into offsets and back. A line ends
// after a line feed, as the tokenizer counts.
class LineTable {
 public:
  explicit LineTable(const std::string& text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
  }
  std::size_t Offset(int32_t line, int32_t column) const {
    if (line < 1 || column < 1 || static_cast<std::size_t>(line) > starts_.size()) {
      return std::string::npos;
    }
    return starts_[static_cast<std::size_t>(line) - 1] + static_cast<std::size_t>(column) - 1;
  }
  void Position(std::size_t offset, int32_t* line, int32_t* column) const {
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const std::size_t index = static_cast<std::size_t>(next - starts_.begin()) - 1;
    *line = static_cast<int32_t>(index + 1);
    *column = static_cast<int32_t>(offset - starts_[index] + 1);
  }

 private:
  std::vector<std::size_t> starts_;
};

bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || c == '_' || c == '-';
}

// What a message shows of the token that begins at offset.
std::string DescribeToken(const std::string& text, std::size_t offset) {
  if (offset >= text.size()) return "the end of the file";
  const auto first = static_cast<unsigned char>(text[offset]);
  if (first == 0) return "a NUL byte";
  if (IsNameStart(first)) {
    std::size_t end = offset;
    while (end < text.size() && end - offset < 40 && IsNameChar(text[end])) ++end;
    return Quoted(text.substr(offset, end - offset));
  }
  if (first > 0x20 && first < 0x7F) return Quoted(std::string(1, text[offset]));
  static const char kHex[] = "0123456789abcdef";
  return std::string("the byte 0x") + kHex[first >> 4] + kHex[first & 0xF];
}

// Collects the nodes the parser adds, each with the place where its start tag begins.
class PositionSink : public XmlParserSink {
 public:
  PositionSink(const std::string& text, const LineTable& lines, Description& description)
      : text_(text), lines_(lines), description_(description) {}

  bool AddChild(const SharedString& name, const StringPairList& attributes) override {
    DescriptionNode node;
    node.name = name.CStr();
    for (uint32_t i = 0; i < attributes.Count(); ++i) {
      node.attributes.emplace_back(attributes.At(i).key.CStr(), attributes.At(i).value.CStr());
    }
    // The parser adds a node as soon as it has the greater-than that ends the start tag, without
    // reading further: the tokenizer stands on that byte.
    const XmlLexerState& state = XmlLexer::State();
    TagStart(state.line, state.column, &node.line, &node.column);
    description_.Add(std::move(node), cursor_);
    return true;
  }
  int32_t GoFirstChild() override {
    const int32_t child = description_.nodes[Index(cursor_)].firstChild;
    if (child < 0) return kTreeNoChild;
    cursor_ = child;
    return kTreeOk;
  }
  int32_t GoLastSibling() override {
    const int32_t parent = description_.nodes[Index(cursor_)].parent;
    if (parent >= 0) cursor_ = description_.nodes[Index(parent)].lastChild;
    return kTreeOk;
  }
  int32_t GoParent() override {
    const int32_t parent = description_.nodes[Index(cursor_)].parent;
    if (parent < 0) return kTreeNoParent;
    cursor_ = parent;
    return kTreeOk;
  }
  void SetText(const SharedString&) override {}

 private:
  static std::size_t Index(int32_t node) { return static_cast<std::size_t>(node); }

  // From the greater-than that ends a start tag back to its less-than. Between the two there are
  // only names, equals signs, whitespace and quoted values; a value holds no quote but may hold
  // either angle bracket, so a less-than counts only outside quotes. Quotes pair up whatever
  // their kind, as the tokenizer pairs them.
  void TagStart(int32_t line, int32_t column, int32_t* tagLine, int32_t* tagColumn) const {
    *tagLine = line;
    *tagColumn = column;
    const std::size_t end = lines_.Offset(line, column);
    if (end == std::string::npos || end >= text_.size() || text_[end] != '>') return;
    bool inQuotes = false;
    for (std::size_t i = end; i-- > 0;) {
      const char c = text_[i];
      if (c == '"' || c == '\'') {
        inQuotes = !inQuotes;
      } else if (c == '<' && !inQuotes) {
        lines_.Position(i, tagLine, tagColumn);
        return;
      }
    }
  }

  const std::string& text_;
  const LineTable& lines_;
  Description& description_;
  int32_t cursor_ = 0;
};

ReadOutcome ReadText(const std::string& path, Description* description) {
  ReadOutcome outcome;
  std::string text;
  if (!ReadWholeFile(path, &text, &outcome.reason)) {
    outcome.status = ReadStatus::kCannotOpen;
    return outcome;
  }
  // The document loader refuses an empty file before it parses anything.
  if (text.empty()) {
    outcome.status = ReadStatus::kEmpty;
    return outcome;
  }
  description->hasPositions = true;
  DescriptionNode top;
  top.name = "KvXmlDocument";
  description->Add(std::move(top), -1);

  const LineTable lines(text);
  TextStream stream(text);
  PositionSink sink(text, lines, *description);
  const int32_t result = XmlParser::Parse(stream, sink);
  const XmlLexerState& state = XmlLexer::State();
  outcome.line = state.tokenLine;
  outcome.column = state.tokenColumn;
  if (result == XmlParser::kSyntaxError) {
    outcome.status = ReadStatus::kSyntaxError;
    outcome.near = DescribeToken(text, lines.Offset(outcome.line, outcome.column));
  } else if (result != XmlParser::kAccepted) {
    outcome.status = XmlLexer::MemoryFailed() ? ReadStatus::kOutOfMemory : ReadStatus::kTooDeep;
  } else if (state.bufferFill != 0) {
    // The input ended with bytes still in the tokenizer's buffer: a NUL byte in a tag, which it
    // returns as the end of the input.
    outcome.endedAtNul = true;
  }
  return outcome;
}

ReadOutcome ReadBinary(const std::string& path, Description* description) {
  ReadOutcome outcome;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    outcome.status = ReadStatus::kCannotOpen;
    outcome.reason = SystemMessage(errno);
    return outcome;
  }
  std::fclose(file);
  XmlDocument document;
  const int32_t result = document.LoadFile(path.c_str());
  if (result == kCannotOpen) {
    outcome.status = ReadStatus::kCannotOpen;
    outcome.reason = "the library cannot open it";
    return outcome;
  }
  if (result != kOk) {
    outcome.status = ReadStatus::kOutOfMemory;
    return outcome;
  }
  // Copy the document tree in pre-order, without recursion: a binary tree can be very deep.
  using Node = XmlTree::Node;
  const Node* node = document.DocumentTree().Root();
  if (node == nullptr) return outcome;
  auto copy = [&](const Node* from, int32_t parent) {
    DescriptionNode to;
    const XmlNode& value = from->GetValue();
    to.name = value.name.CStr();
    for (uint32_t i = 0; i < value.attributes.Count(); ++i) {
      const XmlAttribute& attribute = value.attributes.At(i);
      to.attributes.emplace_back(attribute.name.CStr(), attribute.value.CStr());
    }
    return description->Add(std::move(to), parent);
  };
  int32_t index = copy(node, -1);
  for (;;) {
    if (node->FirstChild() != nullptr) {
      node = node->FirstChild();
      index = copy(node, index);
      continue;
    }
    // Climb to the nearest node with a next sibling; the top node has none that counts.
    while (node->Parent() != nullptr && node->NextSibling() == nullptr) {
      node = node->Parent();
      index = description->nodes[static_cast<std::size_t>(index)].parent;
    }
    if (node->Parent() == nullptr) break;
    node = node->NextSibling();
    index = copy(node, description->nodes[static_cast<std::size_t>(index)].parent);
  }
  return outcome;
}

}  // namespace

const std::string* DescriptionNode::Find(const char* attribute) const {
  for (const auto& [name, value] : attributes) {
    if (name == attribute) return &value;
  }
  return nullptr;
}

std::string DescriptionNode::Value(const char* attribute) const {
  const std::string* value = Find(attribute);
  return value != nullptr ? *value : std::string();
}

int32_t Description::Add(DescriptionNode node, int32_t parent) {
  const auto index = static_cast<int32_t>(nodes.size());
  node.parent = parent;
  nodes.push_back(std::move(node));
  if (parent >= 0) {
    DescriptionNode& up = nodes[static_cast<std::size_t>(parent)];
    if (up.lastChild >= 0) {
      nodes[static_cast<std::size_t>(up.lastChild)].nextSibling = index;
    } else {
      up.firstChild = index;
    }
    up.lastChild = index;
  }
  return index;
}

ReadOutcome ReadDescription(const std::string& path, Description* description) {
  description->nodes.clear();
  description->hasPositions = false;
  return XmlDocument::IsBinaryPath(path.c_str()) ? ReadBinary(path, description)
                                                 : ReadText(path, description);
}

std::string NodePath(const Description& description, int32_t node) {
  // The nodes from this one up to a child of the top node.
  std::vector<int32_t> steps;
  for (int32_t at = node; at >= 0 && description.nodes[static_cast<std::size_t>(at)].parent >= 0;
       at = description.nodes[static_cast<std::size_t>(at)].parent) {
    steps.push_back(at);
  }
  if (steps.empty()) return "/";
  std::reverse(steps.begin(), steps.end());
  auto step = [&](int32_t at) {
    const DescriptionNode& n = description.nodes[static_cast<std::size_t>(at)];
    int place = 1;
    for (int32_t sibling = description.nodes[static_cast<std::size_t>(n.parent)].firstChild;
         sibling != at && sibling >= 0;
         sibling = description.nodes[static_cast<std::size_t>(sibling)].nextSibling) {
      if (description.nodes[static_cast<std::size_t>(sibling)].name == n.name) ++place;
    }
    return "/" + Printable(n.name) + "[" + std::to_string(place) + "]";
  };
  constexpr std::size_t kHead = 4;
  constexpr std::size_t kTail = 8;
  std::string path;
  if (steps.size() <= kHead + kTail + 1) {
    for (const int32_t at : steps) path += step(at);
    return path;
  }
  for (std::size_t i = 0; i < kHead; ++i) path += step(steps[i]);
  path += "/...(" + std::to_string(steps.size() - kHead - kTail) + " levels)...";
  for (std::size_t i = steps.size() - kTail; i < steps.size(); ++i) path += step(steps[i]);
  return path;
}

}  // namespace cncfs::tool
