#include "commands/Decompiler.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Memory.h"
#include "MemoryStream.h"
#include "ResultCode.h"
#include "XmlDocument.h"
#include "XmlLexer.h"
#include "XmlParser.h"
#include "XmlTree.h"
#include "XmlTreeSink.h"
#include "common/BinaryCheck.h"
#include "common/InputFile.h"
#include "common/OutputFile.h"
#include "common/TextOutput.h"

namespace cncfs::tool {

namespace {

using Node = XmlTree::Node;

// The top node that every document read from text has; the file's elements are its children.
constexpr const char kTopName[] = "KvXmlDocument";
// The text reader's parse stack holds 10000 entries and every open element takes at least one,
// so no deeper nesting reads back. Shallower nesting may still be too deep, depending on what
// precedes it: the text is read back before it is written, which finds that.
constexpr std::size_t kDeepestReadable = 10000;
// The indentation grows up to this level and stays there: thousands of levels indented in full
// would take more blanks than the whole description holds.
constexpr std::size_t kIndentedLevels = 64;
// The problems shown one by one; those beyond are counted.
constexpr std::size_t kShownProblems = 20;

// The bytes the text reader treats as whitespace and as quotes.
bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsQuote(unsigned char c) {
  return c == '"' || c == '\'';
}

// A name the text reader reads as one: an ASCII letter or digit, then letters, digits, '_' and
// '-'.
bool IsReadableName(const char* name) {
  const auto letterOrDigit = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  if (!letterOrDigit(static_cast<unsigned char>(name[0]))) return false;
  for (const char* at = name + 1; *at != '\0'; ++at) {
    const auto c = static_cast<unsigned char>(*at);
    if (!letterOrDigit(c) && c != '_' && c != '-') return false;
  }
  return true;
}

std::string NameProblem(const char* what, const SharedString& name) {
  if (name.IsEmpty()) return std::string(what) + " is empty, which the text form cannot write";
  return std::string(what) + " " + Quoted(name.CStr()) +
         " is not a name the text reader takes (an ASCII letter or digit, then letters, digits, "
         "'_' and '-')";
}

// Why the value of an attribute cannot be written between quotes; empty when it can. The reader
// takes every byte up to the next quote of either kind as the value, so only the quotes stand in
// the way. (No string holds a byte 0, and a binary file that stores one is refused as damaged.)
std::string ValueProblem(const char* value) {
  const bool doubleQuote = std::strchr(value, '"') != nullptr;
  const bool apostrophe = std::strchr(value, '\'') != nullptr;
  if (!doubleQuote && !apostrophe) return "";
  return std::string("holds ") +
         (doubleQuote && apostrophe ? "a double quote and an apostrophe"
          : doubleQuote             ? "a double quote"
                                    : "an apostrophe") +
         ", which the text form cannot hold";
}

// Why an element text cannot be written between the start and the end tag; empty when it can.
// The reader keeps the text byte for byte, whitespace included, and ends it at the first '<'
// outside a quoted stretch, each quote of either kind opening or closing one; text of
// whitespace only it drops.
std::string TextProblem(const char* text) {
  bool blank = true;
  bool quoted = false;
  for (const char* at = text; *at != '\0'; ++at) {
    const auto c = static_cast<unsigned char>(*at);
    if (!IsBlank(c)) blank = false;
    if (IsQuote(c)) {
      quoted = !quoted;
    } else if (c == '<' && !quoted) {
      return "the text holds a '<' outside quotes (byte " + std::to_string(at - text + 1) +
             "), where the text reader ends it";
    }
  }
  if (blank) return "the text is whitespace only, which the text reader reads as no text";
  if (quoted) {
    return "the text holds an odd number of quote characters, so the text reader would read "
           "the end tag as text";
  }
  return "";
}

// A problem and the node it is about.
struct Problem {
  const Node* node;
  std::string message;
};

class Problems {
 public:
  void Add(const Node* node, std::string message) {
    ++count_;
    if (shown_.size() < kShownProblems) shown_.push_back({node, std::move(message)});
  }
  std::size_t Count() const { return count_; }
  // Whether the next problem added is shown rather than only counted.
  bool ShowsNext() const { return shown_.size() < kShownProblems; }
  const std::vector<Problem>& Shown() const { return shown_; }

 private:
  std::vector<Problem> shown_;
  std::size_t count_ = 0;
};

// The path of a node below the top node, as check names places in the binary form: each step
// its name and its place among its parent's children of that name, from 1; the top node's path
// is empty. Very deep paths are shortened in the middle.
std::string PathOf(const Node* node) {
  std::vector<const Node*> steps;  // from the node up to a child of the top node
  for (const Node* up = node; up != nullptr && up->Parent() != nullptr; up = up->Parent()) {
    steps.push_back(up);
  }
  const auto step = [&](std::size_t i) {  // i from 0, the child of the top node
    const Node* at = steps[steps.size() - 1 - i];
    const char* name = at->GetValue().name.CStr();
    std::size_t place = 1;
    for (const Node* before = at->PreviousSibling(); before != nullptr;
         before = before->PreviousSibling()) {
      if (std::strcmp(before->GetValue().name.CStr(), name) == 0) ++place;
    }
    return "/" + Printable(name) + "[" + std::to_string(place) + "]";
  };
  constexpr std::size_t kHead = 4;
  constexpr std::size_t kTail = 8;
  std::string path;
  if (steps.size() <= kHead + kTail + 1) {
    for (std::size_t i = 0; i < steps.size(); ++i) path += step(i);
    return path;
  }
  for (std::size_t i = 0; i < kHead; ++i) path += step(i);
  path += "/...(" + std::to_string(steps.size() - kHead - kTail) + " levels)...";
  for (std::size_t i = steps.size() - kTail; i < steps.size(); ++i) path += step(i);
  return path;
}

// One pre-order step below top, keeping *depth (levels below top) up to date; null after the
// last node.
const Node* NextBelow(const Node* node, const Node* top, std::size_t* depth) {
  if (node->FirstChild() != nullptr) {
    ++*depth;
    return node->FirstChild();
  }
  while (node != top && node->NextSibling() == nullptr) {
    node = node->Parent();
    --*depth;
  }
  return node == top ? nullptr : node->NextSibling();
}

// Everything in the document that its text form cannot hold as it is.
void FindProblems(const Node* top, Problems* problems) {
  const XmlNode& value = top->GetValue();
  if (std::strcmp(value.name.CStr(), kTopName) != 0) {
    problems->Add(top, "the top node is named " + Quoted(value.name.CStr()) +
                           ", but the text form always reads back as " + Quoted(kTopName));
  }
  if (value.attributes.Count() != 0) {
    problems->Add(top, "the top node has " + std::to_string(value.attributes.Count()) +
                           (value.attributes.Count() == 1 ? " attribute" : " attributes") +
                           ", but the text form always reads back without any");
  }
  if (!value.text.IsEmpty()) {
    problems->Add(top, "the top node has text, but the text form always reads back without any");
  }
  bool tooDeep = false;
  std::size_t depth = 1;
  for (const Node* node = top->FirstChild(); node != nullptr; node = NextBelow(node, top, &depth)) {
    const XmlNode& element = node->GetValue();
    if (!IsReadableName(element.name.CStr())) {
      problems->Add(node, NameProblem("the element name", element.name));
    }
    const XmlAttributeList& attributes = element.attributes;
    for (uint32_t i = 0; i < attributes.Count(); ++i) {
      const XmlAttribute& attribute = attributes.At(i);
      const std::string which = "attribute " + std::to_string(i + 1);
      if (!IsReadableName(attribute.name.CStr())) {
        problems->Add(node, NameProblem(("the name of " + which).c_str(), attribute.name));
      }
      const std::string problem = ValueProblem(attribute.value.CStr());
      if (problem.empty()) continue;
      // The attribute by its name, and by its number when the name repeats or is empty; the
      // search for a repeat only for a problem that is shown, since a node may hold a great many.
      bool repeated = false;
      for (uint32_t j = 0; j < attributes.Count() && !repeated && problems->ShowsNext(); ++j) {
        repeated = j != i && attributes.At(j).name.Compare(attribute.name, 0) == 0;
      }
      std::string named = Quoted(attribute.name.CStr());
      if (attribute.name.IsEmpty()) {
        named = which;
      } else if (repeated) {
        named = which + " " + named;
      }
      problems->Add(node, "the value of " + named + " " + problem);
    }
    if (!element.text.IsEmpty()) {
      if (node->FirstChild() != nullptr) {
        problems->Add(node,
                      "the element has both text and child elements; the text form holds one or "
                      "the other");
      } else if (const std::string problem = TextProblem(element.text.CStr()); !problem.empty()) {
        problems->Add(node, problem);
      }
    }
    if (depth > kDeepestReadable && !tooDeep) {
      tooDeep = true;
      problems->Add(node, "the element is nested " + std::to_string(depth) +
                              " levels deep, deeper than the text reader reads (" +
                              std::to_string(kDeepestReadable) + " levels at most)");
    }
  }
}

void AppendAttributes(const XmlNode& node, std::string* out) {
  for (uint32_t i = 0; i < node.attributes.Count(); ++i) {
    const XmlAttribute& attribute = node.attributes.At(i);
    *out += ' ';
    *out += attribute.name.CStr();
    *out += "=\"";
    *out += attribute.value.CStr();
    *out += '"';
  }
}

void AppendIndent(std::size_t depth, std::string* out) {
  const std::size_t levels = depth - 1 < kIndentedLevels ? depth - 1 : kIndentedLevels;
  out->append(2 * levels, ' ');
}

// The text form of a document in which FindProblems finds nothing: one element per line,
// indented, its text between its tags. A first child "xml" without children or text, the node
// an XML declaration reads as, is written as one.
std::string TextForm(const Node* top) {
  std::string out;
  const Node* first = top->FirstChild();
  if (first == nullptr) return "\n";  // an empty file does not read at all; a blank line does
  std::size_t depth = 1;
  const Node* node = first;
  while (node != nullptr) {
    const XmlNode& element = node->GetValue();
    AppendIndent(depth, &out);
    if (node == first && node->FirstChild() == nullptr && element.text.IsEmpty() &&
        std::strcmp(element.name.CStr(), "xml") == 0) {
      out += "<?xml";
      AppendAttributes(element, &out);
      out += "?>\n";
    } else {
      out += '<';
      out += element.name.CStr();
      AppendAttributes(element, &out);
      if (node->FirstChild() != nullptr) {
        out += ">\n";
        node = node->FirstChild();
        ++depth;
        continue;
      }
      if (element.text.IsEmpty()) {
        out += "/>\n";
      } else {
        out += '>';
        out += element.text.CStr();
        out += "</";
        out += element.name.CStr();
        out += ">\n";
      }
    }
    // Up past the last children, closing their parents.
    while (node->NextSibling() == nullptr) {
      node = node->Parent();
      if (node == top) break;
      --depth;
      AppendIndent(depth, &out);
      out += "</";
      out += node->GetValue().name.CStr();
      out += ">\n";
    }
    node = node == top ? nullptr : node->NextSibling();
  }
  return out;
}

bool SameNode(const XmlNode& a, const XmlNode& b) {
  if (a.name.Compare(b.name, 0) != 0 || a.text.Compare(b.text, 0) != 0 ||
      a.attributes.Count() != b.attributes.Count()) {
    return false;
  }
  for (uint32_t i = 0; i < a.attributes.Count(); ++i) {
    const XmlAttribute& x = a.attributes.At(i);
    const XmlAttribute& y = b.attributes.At(i);
    if (x.name.Compare(y.name, 0) != 0 || x.value.Compare(y.value, 0) != 0) return false;
  }
  return true;
}

// The first node of the document, in pre-order, that the tree read back from text does not
// match in name, attributes, text or place; null when they match throughout.
const Node* FirstDifference(const Node* top, const Node* readTop) {
  if (!SameNode(top->GetValue(), readTop->GetValue())) return top;
  std::size_t depth = 0;
  std::size_t readDepth = 0;
  const Node* node = top;
  const Node* read = readTop;
  for (;;) {
    node = NextBelow(node, top, &depth);
    read = NextBelow(read, readTop, &readDepth);
    if (node == nullptr) return read == nullptr ? nullptr : top;  // more read back than written
    if (read == nullptr || depth != readDepth || !SameNode(node->GetValue(), read->GetValue())) {
      return node;
    }
  }
}

// Reads text back with the library's text reader and compares it with the document. True when
// it reads back as the document; otherwise the difference is added to problems, or *outOfMemory
// is set.
bool ReadsBack(const std::string& text, const Node* top, Problems* problems, bool* outOfMemory) {
  XmlTree read;
  const XmlNode readTop(kTopName, XmlAttributeList(), SharedString());
  if (readTop.name.IsEmpty() || read.AddSibling(&readTop) != kTreeOk) {
    *outOfMemory = true;
    return false;
  }
  // The top node was just added: the tree has its root.
  static_cast<void>(read.GoRoot());
  void* block = MemoryAllocate(static_cast<uint32_t>(text.size()));
  if (block == nullptr) {
    *outOfMemory = true;
    return false;
  }
  std::memcpy(block, text.data(), text.size());
  MemoryStream stream(static_cast<uint32_t>(text.size()), block);
  XmlTreeSink sink(read);
  const int32_t parsed = XmlParser::Parse(stream, sink);
  if (sink.MemoryFailed() || XmlLexer::MemoryFailed()) {
    *outOfMemory = true;
    return false;
  }
  const Node* differs = FirstDifference(top, read.Root());
  if (parsed == XmlParser::kAccepted && differs == nullptr) return true;
  if (differs == nullptr) differs = top;
  std::size_t depth = 0;
  for (const Node* up = differs; up->Parent() != nullptr; up = up->Parent()) ++depth;
  if (parsed == XmlParser::kMemoryExhausted) {
    problems->Add(differs, "the text reader stops at this element, nested " +
                               std::to_string(depth) +
                               " levels deep: its parse stack, of at most 10000 entries, "
                               "cannot hold the elements open around it");
  } else {
    problems->Add(differs, std::string("the text form of this element ") +
                               (parsed == XmlParser::kAccepted ? "reads back differently"
                                                               : "does not read back") +
                               ", so it cannot be written");
  }
  return false;
}

int Refuse(const std::string& input, const std::string& output, const Problems& problems) {
  for (const Problem& problem : problems.Shown()) {
    const std::string path = PathOf(problem.node);
    Fail(kExitProblem,
         Printable(input) + ":" + path + (path.empty() ? " " : ": ") + problem.message);
  }
  const std::size_t more = problems.Count() - problems.Shown().size();
  if (more != 0) {
    Fail(kExitProblem, std::to_string(more) + (more == 1 ? " more problem" : " more problems"));
  }
  return Fail(kExitProblem, "nothing written to " + Quoted(output) +
                                ": the text form cannot hold " + Quoted(input) + " as it is (" +
                                std::to_string(problems.Count()) +
                                (problems.Count() == 1 ? " problem)" : " problems)"));
}

}  // namespace

int RunDecompile(const FileArgument& file, const std::string& output) {
  const std::string& input = file.name;
  if (!XmlDocument::IsBinaryPath(file.path.c_str())) {
    return UsageError("decompile",
                      input == kStandardInputName
                          ? "standard input holds no binary description: decompile reads the "
                            "binary form"
                          : "the input " + Quoted(input) +
                                " must end in .kvx, the only names the library reads as the "
                                "binary form");
  }
  if (XmlDocument::IsBinaryPath(output.c_str())) {
    return UsageError("decompile", "the output " + Quoted(output) +
                                       " ends in .kvx, a name the library would read as the "
                                       "binary form");
  }
  // The library loads a damaged binary description as whatever its bytes say: refused, with the
  // first damage, rather than written out as something nobody meant.
  {
    std::string bytes;
    std::string error;
    if (!ReadWholeFile(file.path, input, &bytes, &error)) return Fail(kExitProblem, error);
    const std::string mismatch = FormMismatch(bytes, true);
    if (!mismatch.empty()) {
      return Fail(kExitProblem, Quoted(input) + " " + mismatch + "; nothing written");
    }
    const BinaryDamage damage = FindBinaryDamage(bytes);
    if (damage.found) {
      return Fail(kExitProblem, Quoted(input) + " is not an intact binary description: at byte " +
                                    std::to_string(damage.offset) + ", " + damage.problem +
                                    "; nothing written");
    }
  }
  if (SameFile(file.path, output)) {
    return Fail(kExitProblem, Quoted(output) + " is the input file itself; nothing written");
  }

  XmlDocument document;
  const int32_t loaded = document.LoadFile(file.path.c_str());
  if (loaded == kOutOfMemory) {
    return Fail(kExitProblem, "out of memory while reading " + Quoted(input));
  }
  const Node* top = document.DocumentTree().Root();
  if (loaded != kOk || top == nullptr) {
    return Fail(kExitProblem, "the document loader did not load " + Quoted(input));
  }

  Problems problems;
  FindProblems(top, &problems);
  if (problems.Count() != 0) return Refuse(input, output, problems);
  const std::string text = TextForm(top);
  // The library reads no file larger than its 32-bit sizes count.
  if (text.size() > 0x7FFFFFFF) {
    return Fail(kExitProblem, "nothing written to " + Quoted(output) + ": the text form of " +
                                  Quoted(input) + " would be larger than the library reads");
  }
  // What the rules above let through is read back all the same, as compile will read it.
  bool outOfMemory = false;
  if (!ReadsBack(text, top, &problems, &outOfMemory)) {
    if (outOfMemory) {
      return Fail(kExitProblem,
                  "out of memory while reading back the text form of " + Quoted(input));
    }
    return Refuse(input, output, problems);
  }
  return WriteWholeFile(output, text);
}

}  // namespace cncfs::tool
