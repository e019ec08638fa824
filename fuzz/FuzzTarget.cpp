/*
 * Puts one fuzz input through the library in two ways. One writes it to a per-process file, loads
 * it through the public functions and walks the listings breadth-limited by a query budget. The
 * other builds the same description twice, with and without a checking observer, turns each result
 * into a string and aborts when the strings differ. The files are rewritten in place for each
 * input, while their paths are kept in statics, so the returned pointers outlive the call.
 */
#include "FuzzTarget.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BuildObserver.h"
#include "FsElement.h"
#include "FsTree.h"
#include "SectionBuilder.h"
#include "StringMap.h"
#include "XmlDocument.h"
#include "XmlParser.h"
#include "cncfs.h"

namespace cncfs::fuzz {

namespace {

// The process id keeps fuzzers running side by side off each other's files: process 42 with ".kvx"
// and no TMPDIR, or an empty one, gets /tmp/cncfs-fuzz-42.kvx.
std::string PathOf(const char* suffix) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/cncfs-fuzz-" +
         std::to_string(getpid()) + suffix;
}

void Write(const std::string& path, const void* data, std::size_t size) {
  // "wb" truncates, so a short input leaves no tail of a longer one before it. An empty input
  // still empties the file, but skips fwrite because data may then be null.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

// An observer that holds the builders and the parser to what they promise it: the nodes it is
// told open at the depth of the nodes open, problems come after a node, and the places of the text
// only move forward. A broken promise aborts, which the fuzzer reports.
class CheckingObserver final : public BuildObserver, public XmlParserObserver {
 public:
  bool Open(SharedString&, StringPairList&, const NodePlace& place) override {
    return Opened(place);
  }
  bool Open(SharedString&, XmlAttributeList&, const NodePlace& place) override {
    return Opened(place);
  }
  void Text(SharedString&) override { Expect(open_ > 0 && !ended_); }
  void Close() override {
    Expect(open_ > 0 && !ended_);
    --open_;
  }
  // Nodes may still be open at this point. What is ruled out is a second end, or an Open, Text or
  // Close after it.
  void End(int32_t) override {
    Expect(!ended_);
    ended_ = true;
  }
  void Built(const FsElement&) override { Expect(nodes_); }
  void NameRead(const SharedString& key) override { Expect(nodes_ && !key.IsEmpty()); }
  void Report(Problem, int32_t attribute, const char* text, std::size_t length) override {
    Expect(nodes_ && attribute >= -1 && (text != nullptr || length == 0));
  }
  void TagStart(XmlPosition at) override { Forward(at); }
  void Attribute(const SharedString&, const SharedString&, XmlPosition at, XmlPosition open,
                 XmlPosition close) override {
    Forward(at);
    Forward(open);
    Forward(close);
  }
  void EndTagName(const SharedString&) override {}
  void CommentEnd(XmlPosition at) override { Forward(at); }
  void End(const XmlParseEnd& end) override { Forward(end.at); }

 private:
  // A node opens inside the nodes open, at their depth.
  bool Opened(const NodePlace& place) {
    Expect(place.depth == open_ && !ended_);
    ++open_;
    nodes_ = true;
    return true;
  }
  static void Expect(bool promise) {
    if (!promise) std::abort();
  }
  void Forward(XmlPosition at) {
    Expect(at.line >= 1 && at.column >= 1);
    // Lines compare before columns, and an equal place passes: 3:40 then 4:1 is forward, 4:1 then
    // 3:50 aborts.
    Expect(at.line > last_.line || (at.line == last_.line && at.column >= last_.column));
    last_ = at;
  }

  uint32_t open_ = 0;
  bool ended_ = false;
  bool nodes_ = false;
  XmlPosition last_{1, 1};
};

// The elements of a tree in pre-order with their nesting, ids, types, levels, flags and paths,
// and the text ids: everything a build makes.
std::string Describe(const FsTree& tree, const StringMap& textIds) {
  std::string text;
  const FsTree::Node* node = tree.Root();
  while (node != nullptr) {
    const FsElement* element = node->GetValue();
    text += "(" + std::string(element->Id().CStr()) + "|" + element->GetType().CStr() + "|" +
            std::to_string(element->GetAccessLevel()) + "|" + std::to_string(element->Flags());
    for (int slot = 0; slot < kPathSlots; ++slot) {
      text += std::string("|") + element->GetPath(slot).CStr();
    }
    // A leaf closes its own parenthesis, and the climb closes one for each parent it returns to,
    // so a root with leaves a and b gives the shape (root(a)(b)).
    if (node->FirstChild() != nullptr) {
      node = node->FirstChild();
      continue;
    }
    text += ")";
    while (node != nullptr && node->NextSibling() == nullptr) {
      node = node->Parent();
      if (node != nullptr) text += ")";
    }
    if (node != nullptr) node = node->NextSibling();
  }
  for (uint32_t i = 0; i < textIds.Count(); ++i) {
    text += std::string(textIds.KeyAt(i).CStr()) + "=" + textIds.ValueAt(i).CStr() + ";";
  }
  return text;
}

// Builds the description as LoadXML does, with an observer or without; its result and what it
// made.
std::string Build(const char* description, CheckingObserver* observer) {
  FsTree elements;
  StringMap textIds;
  int32_t result = 0;
  bool memoryFailed = false;
  {
    // The inner block ends the sink's life before the tree it fills is described and destroyed.
    // The observer also goes to ParseText as the parser's, so text positions are checked for text
    // descriptions only.
    SectionBuilder sink(&elements, &textIds, observer);
    result = XmlDocument::IsBinaryPath(description)
                 ? XmlDocument::ReadBinary(description, sink)
                 : XmlDocument::ParseText(description, sink, observer);
    memoryFailed = sink.MemoryFailed();
  }
  // The string must be made before DestroyElements, as Describe reads the elements.
  std::string made =
      std::to_string(result) + (memoryFailed ? "!" : "") + ":" + Describe(elements, textIds);
  DestroyElements(elements);
  return made;
}

}  // namespace

void BuildObservedAndPlain(const char* description) {
  // The observer's state is never reset, so each one serves a single build.
  CheckingObserver observer;
  if (Build(description, &observer) != Build(description, nullptr)) std::abort();
}

const char* WriteInput(const uint8_t* data, std::size_t size, const char* suffix) {
  static std::string paths[2];
  // The first suffix other than .kvx names slot 0 for the rest of the process, so a target keeps
  // to one such suffix.
  std::string& path = paths[std::string(suffix) == ".kvx" ? 1 : 0];
  if (path.empty()) path = PathOf(suffix);
  Write(path, data, size);
  return path.c_str();
}

const char* SmallDescription() {
  static const std::string path = [] {
    const std::string p = PathOf("-small.xml");
    const char text[] =
        "<root><dir uuid='d' type='NCK' path='N:\\MPF'><file uuid='f' type='CF' path='F:\\x'/>"
        "</dir><file uuid='KvOemStartupBmp' type='VIRT' path='$ICO'/>"
        "<dir uuid='c' type='USB' path='C:\\u' attr='user'/></root>"
        "<VirtualNames><d textid='D'/><f textid='F'/></VirtualNames>";
    // The size leaves out the literal's closing NUL, which is not part of the XML.
    Write(p, text, sizeof(text) - 1);
    return p;
  }();
  return path.c_str();
}

void LoadAndList(const char* description, const char* driveMap) {
  if (LoadXML(description, driveMap) != 0) {
    // Both levels draw on this one count, so a tree that uses it up at level 0 has just its top
    // level listed at level 3.
    int queries = 0;
    for (const int level : {0, 3}) {
      SetAccLvl(level);
      std::vector<std::string> pending;
      ElementInfo* records = nullptr;
      int count = 0;
      if (GetRootElements(&records, &count) == 0) {
        for (int i = 0; i < count; ++i) {
          // The id is copied into a string because ReleaseElementArray frees the record's buffers.
          if ((records[i].kind & 1) != 0) pending.emplace_back(records[i].id);
        }
        ReleaseElementArray(&records, count);
      }
      while (!pending.empty() && ++queries < 4000) {
        const std::string id = pending.back();
        pending.pop_back();
        const char* text = id.c_str();
        // GetElements returns 0 and leaves records untouched for a directory with no visible
        // child, so null here is what marks that case.
        records = nullptr;
        count = 0;
        if (GetElements(&text, &records, &count) != 0 || records == nullptr) continue;
        for (int i = 0; i < count; ++i) {
          if ((records[i].kind & 1) != 0) pending.emplace_back(records[i].id);
        }
        ReleaseElementArray(&records, count);
      }
    }
  }
  UnLoad();
}

}  // namespace cncfs::fuzz
