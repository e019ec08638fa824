// The section walk over a parsed description: what is built from each section, and what an
// observer is told about every node that is dropped, cut short or almost surely wrong.
#include "SectionBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BuildObserver.h"
#include "Memory.h"
#include "MemoryStream.h"
#include "NodeAttributes.h"
#include "ResultCode.h"
#include "TreeShape.h"

namespace cncfs {
namespace {

// Each problem as "NODE: problem #ATTRIBUTE 'TEXT'", NODE being the node's uuid or, without one,
// its name.
class Recorder final : public BuildObserver {
 public:
  bool Open(SharedString& name, StringPairList& attributes, const NodePlace&) override {
    // The first uuid names the node, as it does for the builder: a node with uuid "a" and later
    // uuid "b" is recorded as "a".
    return Opened(name, FirstValue(attributes, "uuid"));
  }
  bool Open(SharedString& name, XmlAttributeList& attributes, const NodePlace&) override {
    return Opened(name, FirstValue(attributes, "uuid"));
  }
  void Text(SharedString&) override {}
  void Close() override {}
  void End(int32_t) override {}
  void Built(const FsElement&) override {}
  void NameRead(const SharedString&) override {}
  void Report(Problem problem, int32_t attribute, const char* text, std::size_t length) override {
    // Indexed by the value of Problem, so the order here must follow the enumeration. A problem
    // added in its middle needs its name at the same place.
    static const char* const kNames[] = {
        "no uuid",          "no type",           "unknown element",    "root on file",
        "children of file", "cut short",         "repeated name",      "name not read",
        "section ignored",  "unknown attribute", "repeated attribute", "unknown token",
        "hide value",       "unknown type",      "unknown variable"};
    std::string event = node_ + ": " + kNames[static_cast<int>(problem)];
    // A negative index means that the problem concerns the node as a whole, so no number is
    // written.
    if (attribute >= 0) event += " #" + std::to_string(attribute);
    // The text is taken by its length because it can be a piece of a longer value, such as one
    // token of attr.
    if (text != nullptr) event += " '" + std::string(text, length) + "'";
    events.push_back(event);
  }

  std::vector<std::string> events;

 private:
  // Report is not told which node it is about, so the name is kept here. This works as long as the
  // problems of a node are reported before the next node opens.
  bool Opened(const SharedString& name, const SharedString& uuid) {
    node_ = uuid.IsEmpty() ? name.CStr() : uuid.CStr();
    return true;
  }
  std::string node_;
};

// Holds copies of the texts, so a result can be compared after its element tree and map are gone.
struct Built {
  std::string shape;  // the element tree, ids without braces
  std::vector<std::string> names;
};

// Parses text into a fresh element tree and text-id map, as LoadXML converts it.
Built Parse(const std::string& text, BuildObserver* observer) {
  FsTree elements;
  StringMap names;
  // The stream reads from a block of its own, filled with the bytes of the text and no closing
  // zero, so the size alone marks the end.
  void* block = MemoryAllocate(static_cast<uint32_t>(text.size()));
  std::memcpy(block, text.data(), text.size());
  MemoryStream stream(static_cast<uint32_t>(text.size()), block);
  {
    // The builder works on elements and names through pointers, so they are declared outside this
    // scope and read after it has ended.
    SectionBuilder sink(&elements, &names, observer);
    // Semantic errors do not make the parser refuse a text: the cases with missing uuids or
    // unknown names are accepted too, and differ in what is built and reported.
    EXPECT_EQ(XmlParser::Parse(stream, sink), XmlParser::kAccepted) << text;
    EXPECT_FALSE(sink.MemoryFailed());
  }
  Built built;
  built.shape = test::TreeShape(elements, [](const FsElement* element) {
    const SharedString id = element->GetId();
    return id.Compare(kUpDirectoryId, 0) == 0 ? std::string("up") : id.Between("{", "}").CStr();
  });
  for (uint32_t i = 0; i < names.Count(); ++i) {
    const StringMap& map = names;
    built.names.push_back(std::string(map.KeyAt(i).CStr()) + "=" + map.ValueAt(i).CStr());
  }
  // The elements are on the heap and the map does not hold them. They can go now that the shape is
  // a string.
  DestroyElements(elements);
  return built;
}

// Each text is parsed twice, with and without an observer. Nodes dropped by an error must be
// reported, while those hidden on purpose stay silent, with whatever is inside them.
TEST(SectionBuilder, WhatIsBuiltAndWhatTheObserverHears) {
  const struct Case {
    const char* what;
    // An error ends its own section and no other: after the file without uuid, b, e and i are cut
    // short, but j in the next "root" section is built. The file g is not reported, since e
    // already stands for what it contains.
    std::string text;
    // Several "root" sections fill one root element. An empty section still creates it and gives
    // "root", while a text without such a section gives the empty shape.
    const char* shape;
    // Ids are known across sections: the second "a" ends its section, so c is not read, but d in
    // the following section is. The first text for an id stays.
    std::vector<std::string> names;
    // The order counts, both between nodes and within one. The number is the attribute's place
    // from 0. In "$HMIVELTRAN$a$HMIVELTRAN$" the first variable is expanded and the second stays
    // in the text, so it is reported. "$ICO" has no closing dollar sign and is no variable. A
    // section name is reported when it differs from a known one by case, so "other" is passed over
    // in silence.
    std::vector<std::string> events;
  } kCases[] = {
      {"a clean description",
       R"(<root><dir uuid="d" type="NCK" attr="user|root" path="$HMIOEMDATA$x">
            <file uuid="f" type="CF" attr="oem_low|lng||" ext="MPF"/></dir>
            <container uuid="c" type="VIRT" hide_in_xtm="false"/>
            <dir uuid="h" type="x" hide_in_xtm="true"><Bogus/></dir></root>
          <VirtualNames><d textid="D"/></VirtualNames>)",
       "root(d(up,f),c(up))",
       {"{d}=D"},
       {}},
      {"a node without uuid cuts the rest of its section short, not the hidden",
       R"(<root><dir uuid="a" type="NCK"><file type="CF"/><file uuid="b" type="CF"/>
            <dir uuid="e" type="CF"><file uuid="g" type="CF"/></dir>
            <file uuid="h" type="CF" hide_in_xtm="true"/></dir>
          <file uuid="i" type="CF"/></root>
          <root><file uuid="j" type="CF"/></root>)",
       "root(a(up),j)",
       {},
       {"file: no uuid", "b: cut short", "e: cut short", "i: cut short"}},
      {"an empty type, and no uuid and no type at once",
       R"(<root><file uuid="a" type=""/></root><root><dir/></root>)",
       "root",
       {},
       {"a: no type", "dir: no uuid", "dir: no type"}},
      {"an unknown element name",
       R"(<root><Dir uuid="a" type="CF"/><file uuid="b" type="CF"/></root>)",
       "root",
       {},
       {"a: unknown element", "b: cut short"}},
      {"the root token on a file: built, the rest cut short",
       R"(<root><file uuid="a" type="CF" attr="root"/><file uuid="b" type="CF"/></root>)",
       "root(a)",
       {},
       {"a: root on file", "b: cut short"}},
      {"the nodes inside a file",
       R"(<root><file uuid="a" type="CF"><dir uuid="b" type="CF"/></file></root>)",
       "root(a)",
       {},
       {"a: children of file"}},
      {"attributes the kind does not have, and repeated ones",
       R"(<root><dir uuid="a" type="CF" patth="p" type="NCK" uuid="b"/></root>)",
       "root(a(up))",
       {},
       {"a: unknown attribute #2 'patth'", "a: repeated attribute #3 'type'",
        "a: repeated attribute #4 'uuid'"}},
      {"values the library takes but gives no meaning",
       R"(<root><dir uuid="a" type="NKC" hide_in_xtm="yes" attr="oem_lwo|user| root"
            path="$HMIOEMDAT$x" input_path="$CYCOEMDATA$" def_path="$HMIVELTRAN$a$HMIVELTRAN$"
            output_path="$ICO"/></root>)",
       "root(a(up))",
       {},
       {"a: hide value #2 'yes'", "a: unknown variable #4 '$HMIOEMDAT$'",
        "a: unknown variable #5 '$CYCOEMDATA$'", "a: unknown variable #6 '$HMIVELTRAN$'",
        "a: unknown type #1 'NKC'", "a: unknown token #3 'oem_lwo'",
        "a: unknown token #3 ' root'"}},
      {"a repeated display name ends its section, across sections",
       R"(<VirtualNames><a textid="A" text_id="x"/></VirtualNames><root/>
          <VirtualNames><b textid="B"/><a textid="A2"/><c textid="C"/></VirtualNames>
          <VirtualNames><d textid="D"/></VirtualNames>)",
       "root",
       {"{a}=A", "{b}=B", "{d}=D"},
       {"a: unknown attribute #1 'text_id'", "a: repeated name", "c: name not read"}},
      {"section names in another case are not read",
       R"(<Root><dir uuid="a" type="CF"/></Root><virtualnames><a textid="A"/></virtualnames>
          <other><dir/></other>)",
       "",
       {},
       {"Root: section ignored", "virtualnames: section ignored"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new recorder for each case, so that no events or node name carry over.
    Recorder recorder;
    const Built observed = Parse(c.text, &recorder);
    EXPECT_EQ(observed.shape, c.shape);
    EXPECT_EQ(observed.names, c.names);
    EXPECT_EQ(recorder.events, c.events);
    // The observer changes nothing of what is built.
    const Built plain = Parse(c.text, nullptr);
    // The repeated parse without an observer also covers the builder's handling of a null
    // observer.
    EXPECT_EQ(plain.shape, observed.shape);
    EXPECT_EQ(plain.names, observed.names);
  }
}

// A node of the binary form is entered only when a node opens inside it; a start tag is entered
// at once, its content being whatever comes before its end tag. The observer hears each event
// before the builder works on it, and what the builder makes of it (a file's children, reported as
// the file is entered) after.
TEST(SectionBuilder, ANodeIsEnteredWhenItsContentBegins) {
  // Writes what it hears into one string, so that the order of openings, closings and the report
  // about a file's children can be compared at once.
  struct Nesting final : BuildObserver {
    bool Open(SharedString& name, StringPairList&, const NodePlace& place) override {
      return Opened(name, place);
    }
    bool Open(SharedString& name, XmlAttributeList&, const NodePlace& place) override {
      return Opened(name, place);
    }
    bool Opened(const SharedString& name, const NodePlace& place) {
      // The depth is the one given by the caller of Open, so "file1" is a file directly inside a
      // section.
      heard += name.CStr() + std::to_string(place.depth) + " ";
      return true;
    }
    void Text(SharedString&) override {}
    void Close() override { heard += ") "; }
    void End(int32_t) override { heard += "end"; }
    void Built(const FsElement&) override {}
    void NameRead(const SharedString&) override {}
    void Report(Problem problem, int32_t, const char*, std::size_t) override {
      // Other problems are left out, as this test is about the moment a file is entered.
      if (problem == Problem::kChildrenOfFile) heard += "children-of-file ";
    }
    std::string heard;
  };
  // Each step opens a node of that name inside the nodes open, or "/" closes the innermost; the
  // nodes are made in turn, the uuid of each its initial and its number.
  const struct Case {
    // With kStartTag even an empty file is entered and reported. With kRecord the same file stays
    // silent, and the report comes when a node opens inside it, before the observer hears of that
    // node: "file1 children-of-file dir2".
    NodeForm form;
    std::vector<std::string> steps;
    const char* heard;
    const char* shape;
  } kCases[] = {
      {NodeForm::kRecord,
       {"root", "file", "/", "dir", "dir", "/", "/", "/"},
       "root0 file1 ) dir1 dir2 ) ) ) end",
       "root(f2,d3(up,d4(up)))"},
      {NodeForm::kStartTag,
       {"root", "file", "/", "dir", "dir", "/", "/", "/"},
       "root0 file1 children-of-file ) dir1 dir2 ) ) ) end",
       "root(f2,d3(up,d4(up)))"},
      {NodeForm::kRecord,
       {"root", "file", "dir"},
       "root0 file1 children-of-file dir2 end",
       "root(f2)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.heard);
    FsTree elements;
    StringMap names;
    Nesting nesting;
    {
      SectionBuilder builder(&elements, &names, &nesting);
      uint32_t depth = 0;
      // Counts the section node too, so the first file is f2 and the directories after it d3 and
      // d4.
      int made = 0;
      for (const std::string& step : c.steps) {
        if (step == "/") {
          // Goes to the builder, which passes it on to the observer. The depth is counted here
          // because the builder is told it with each node.
          builder.Close();
          --depth;
          continue;
        }
        ++made;
        // Open takes the name and the attributes by writable reference, so every node gets new
        // ones and nothing depends on what is left in them.
        SharedString name(step.c_str());
        XmlAttributeList attributes;
        // A section needs no uuid or type. The nodes inside it get both, so that no other error
        // cuts the walk short.
        if (step != "root") {
          const std::string uuid = step.substr(0, 1) + std::to_string(made);
          ASSERT_GE(
              attributes.Append(XmlAttribute(SharedString("uuid"), SharedString(uuid.c_str()))), 0);
          ASSERT_GE(attributes.Append(XmlAttribute(SharedString("type"), SharedString("CF"))), 0);
        }
        // The node gets the depth before the increment: 0 for the section, 1 for a node directly
        // in it.
        ASSERT_TRUE(builder.Open(name, attributes, {depth++, c.form}));
      }
      // In the last case three nodes are still open here. What was built up to this point must
      // stand all the same.
      builder.End(0);
    }
    EXPECT_EQ(nesting.heard, c.heard);
    // Read after the builder is gone. In the last case the directory inside the file was heard by
    // the observer but is not in the tree.
    EXPECT_EQ(test::TreeShape(elements,
                              [](const FsElement* element) {
                                const SharedString id = element->GetId();
                                return id.Compare(kUpDirectoryId, 0) == 0
                                           ? std::string("up")
                                           : id.Between("{", "}").CStr();
                              }),
              c.shape);
    DestroyElements(elements);
  }
}

}  // namespace
}  // namespace cncfs
