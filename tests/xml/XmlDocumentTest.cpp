// Loading description files in both forms: the choice of form, every result code, damaged and
// hostile binary files, and copying the document out.
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "AllocationSweep.h"
#include "BinaryDocumentWriter.h"
#include "Memory.h"
#include "ResultCode.h"
#include "StreamBytes.h"
#include "TempDir.h"
#include "XmlNode.h"
#include "XmlShape.h"
#include "XmlTreeSink.h"

namespace cncfs {
namespace {

using test::ExampleDocument;
using test::FrameString;
using test::FrameU32;
using test::Shape;

class XmlDocumentTest : public ::testing::Test {
 protected:
  // Loads content stored under name; the result code, and the tree's shape in *shape.
  int32_t Load(const std::string& name, const std::string& content, std::string* shape) {
    const std::string path = dir_.Write(name, content);
    const int32_t result = document_.LoadFile(path.c_str());
    *shape = Shape(document_.DocumentTree());
    return result;
  }

  test::TempDir dir_;
  XmlDocument document_;
};

TEST(XmlDocumentPath, BinaryFormByTheLastFourCharacters) {
  const struct Case {
    const char* path;
    bool binary;
  } cases[] = {
      {"a.kvx", true},      {"/x/y/A.KVX", true}, {".kvx", true},    {"a.KvX", true},
      {"a.kvx.xml", false}, {"a.kvxx", false},    {"a.kvx ", false}, {"kvx", false},
      {"", false},          {nullptr, false},     {"a.xml", false},  {"a_kvx", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XmlDocument::IsBinaryPath(c.path), c.binary) << (c.path ? c.path : "null");
  }
}

TEST_F(XmlDocumentTest, ResultCodes) {
  const struct Case {
    const char* name;
    const char* content;  // null: no such file
    int32_t result;
    const char* shape;
  } cases[] = {
      {"one.xml", "<a/>", kOk, "KvXmlDocument(a)"},
      {"missing.xml", nullptr, kCannotOpen, "KvXmlDocument"},
      {"missing.kvx", nullptr, kCannotOpen, ""},
      {"empty.xml", "", kOutOfMemory, "KvXmlDocument"},
      {"empty.KVX", "", kOk, ""},
      {"cut.xml", "<a><b x='1'/>", kXmlReadFailed, "KvXmlDocument(a(b[x=1]))"},
      {"bad.xml", "<a x=1/>", kXmlReadFailed, "KvXmlDocument"},
      {"text.kvxx", "<r><t>v</t></r>", kOk, "KvXmlDocument(r(t{v}))"},
  };
  for (const Case& c : cases) {
    std::string shape;
    int32_t result = 0;
    if (c.content != nullptr) {
      result = Load(c.name, c.content, &shape);
    } else {
      result = document_.LoadFile(dir_.File(c.name).c_str());
      shape = Shape(document_.DocumentTree());
    }
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(shape, c.shape) << c.name;
  }
  // A directory is no description, in either form.
  EXPECT_EQ(document_.LoadFile(dir_.Path().c_str()), kCannotOpen);
  const std::string directory = dir_.Path() + "/d.kvx";
  std::filesystem::create_directory(directory);
  EXPECT_EQ(document_.LoadFile(directory.c_str()), kCannotOpen);
  EXPECT_EQ(document_.LoadFile(nullptr), kCannotOpen);
}

TEST_F(XmlDocumentTest, CursorOnTheTopNodeAndCopyTree) {
  std::string shape;
  ASSERT_EQ(Load("d.xml", "<?xml version='1.0'?><r><a/><b/></r>", &shape), kOk);
  EXPECT_EQ(shape, "KvXmlDocument(xml[version=1.0],r(a,b))");
  EXPECT_EQ(document_.DocumentTree().GetCursor(), document_.DocumentTree().Root());

  XmlDocumentTree copy;
  const XmlNode old("old", XmlAttributeList(), SharedString());
  EXPECT_EQ(copy.AddSibling(&old), kTreeOk);
  EXPECT_EQ(document_.CopyTree(copy), kOk);
  EXPECT_EQ(Shape(copy), shape);
  EXPECT_EQ(document_.Reserved(1, 2), kOk);

  // Loading again replaces everything.
  ASSERT_EQ(Load("e.xml", "<x/>", &shape), kOk);
  EXPECT_EQ(shape, "KvXmlDocument(x)");
}

TEST_F(XmlDocumentTest, BinaryFilesLoadAsTheirBytesSay) {
  const std::string example = ExampleDocument();
  std::string zeroed = example;
  // Every frame's checksum to zero: the offsets of the frames of the example.
  for (int offset : {0,   8,   16,  24,  42,  50,  58,  66,  74,  79,  87,  95, 103,
                     109, 117, 125, 133, 141, 147, 155, 163, 169, 177, 185, 190}) {
    zeroed.replace(offset, 4, 4, '\0');
  }
  const std::string emptyNode = FrameString("", 0) + FrameU32(0) + FrameU32(0) + FrameString("", 0);
  const struct Case {
    const char* name;
    std::string bytes;
    const char* shape;
    uint32_t count;
  } cases[] = {
      {"example", example, "KvXmlDocument(a[b=c])", 2},
      {"checksums zero", zeroed, "KvXmlDocument(a[b=c])", 2},
      {"cut after 87 bytes", example.substr(0, 87), "KvXmlDocument", 1},
      {"cut inside the second record", example.substr(0, 130), "KvXmlDocument", 1},
      {"count 0", FrameU32(0), "", 0},
      {"count alone", FrameU32(3), "", 1},
      {"depths 0, 2", FrameU32(2) + emptyNode + FrameU32(0) + emptyNode + FrameU32(2), "(\x01)", 2},
      {"depths 0, 1, 0",
       FrameU32(3) + emptyNode + FrameU32(0) + emptyNode + FrameU32(1) + emptyNode + FrameU32(0),
       "(\x01)", 2},
      {"attributes: capacity 0, count 3",
       FrameU32(1) + FrameString("n", 256) + FrameU32(0) + FrameU32(3) + FrameString("a", 256) +
           FrameString("1", 256) + FrameString("b", 256) + FrameString("2", 256) +
           FrameString("c", 256) + FrameString("3", 256) + FrameString("", 0) + FrameU32(0),
       "n[a=1,b=2,c=3]", 1},
  };
  for (const Case& c : cases) {
    std::string shape;
    EXPECT_EQ(Load("f.kvx", c.bytes, &shape), kOk) << c.name;
    // Nodes without name show as nothing; "\x01" marks a shape that only the count can tell.
    if (std::string(c.shape).find('\x01') == std::string::npos) {
      EXPECT_EQ(shape, c.shape) << c.name;
    } else {
      EXPECT_EQ(shape, "()") << c.name;
    }
    EXPECT_EQ(document_.DocumentTree().Count(), c.count) << c.name;
  }
}

TEST_F(XmlDocumentTest, HostileBinaryFilesLoadPromptly) {
  const std::string example = ExampleDocument();
  std::mt19937 random(7);
  std::string garbage(1 << 16, '\0');
  for (char& byte : garbage) byte = static_cast<char>(random());
  const std::string node = FrameString("n", 256);
  const struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"huge node count", FrameU32(0xFFFFFFFFu) + example.substr(8)},
      {"huge attribute count",
       FrameU32(1) + node + FrameU32(16) + FrameU32(0xFFFFFFFFu) + FrameString("", 0)},
      {"attribute count times size near 32 bits",
       FrameU32(1) + node + FrameU32(0x06000000u) + FrameU32(0x06000000u)},
      {"huge string capacity and length",
       FrameU32(1) + FrameU32(0xFFFFFFFFu) + FrameU32(0xFFFFFFFFu) + "abc"},
      {"string capacity 2 GiB", FrameU32(1) + FrameU32(0x7FFFFFFFu) + FrameU32(4) + "abc"},
      {"garbage", garbage},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    std::string shape;
    EXPECT_EQ(Load("h.kvx", c.bytes, &shape), kOk) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
  }
  // Every cut of the example loads, keeping the nodes before the cut.
  for (std::size_t cut = 0; cut <= example.size(); ++cut) {
    std::string shape;
    EXPECT_EQ(Load("cut.kvx", example.substr(0, cut), &shape), kOk) << cut;
    EXPECT_LE(document_.DocumentTree().Count(), 2u) << cut;
  }
}

// Rebuilds, below a top node of its own, the tree that ReadBinary tells of, through the document
// loader's consumer, which takes the node's strings over, or from copies of them (as when the
// reader may find them again in its next node).
class RebuildingSink : public NodeEvents {
 public:
  explicit RebuildingSink(bool taking = true) : taking_(taking), building_(tree) {
    const XmlNode top("T", XmlAttributeList(), SharedString());
    EXPECT_EQ(tree.AddSibling(&top), kTreeOk);
  }
  bool Open(SharedString& name, StringPairList&, const NodePlace&) override {
    ADD_FAILURE() << name.CStr() << ": the binary reader hands document nodes' lists";
    return false;
  }
  bool Open(SharedString& name, XmlAttributeList& attributes, const NodePlace& place) override {
    EXPECT_EQ(place.form, NodeForm::kRecord);
    EXPECT_EQ(place.depth, open_);
    ++open_;
    if (taking_) return building_.Open(name, attributes, place);
    SharedString copiedName(name.CStr());
    XmlAttributeList copied(attributes);
    return building_.Open(copiedName, copied, place);
  }
  void Text(SharedString& text) override {
    if (taking_) return building_.Text(text);
    SharedString copied(text.CStr());
    building_.Text(copied);
  }
  void Close() override {
    EXPECT_GT(open_, 0u);
    --open_;
    building_.Close();
  }
  void End(int32_t result) override {
    ++ends;
    endResult = result;
  }

  XmlDocumentTree tree;
  int ends = 0;
  int32_t endResult = -1;

 private:
  bool taking_;
  uint32_t open_ = 0;
  XmlTreeSink building_;
};

// ReadBinary hands every node over where LoadFile places it: the same tree below the top node,
// for damaged, cut and hostile files and for depth sequences that jump, climb past the top and
// give the top node siblings.
TEST_F(XmlDocumentTest, ReadBinaryHandsOverTheTreeLoadFileBuilds) {
  // Nodes of three names with 0 to 3 attributes, empty, short and long values, some stored with
  // a capacity above 256 (read the general way), and now and then a text.
  const auto document = [](const std::vector<uint32_t>& depths) {
    std::string bytes = FrameU32(static_cast<uint32_t>(depths.size()));
    for (std::size_t i = 0; i < depths.size(); ++i) {
      const std::size_t count = i % 4;
      bytes += FrameString("n" + std::to_string(i % 3), 256) + FrameU32(16) +
               FrameU32(static_cast<uint32_t>(count));
      for (std::size_t k = 0; k < count; ++k) {
        const std::string value((i * 7 + k * 13) % 45, static_cast<char>('a' + k));
        const uint32_t capacity = value.empty() ? 0 : (i + k) % 5 == 0 ? 300 : 256;
        bytes += FrameString("a" + std::to_string(k), 256) + FrameString(value, capacity);
      }
      bytes += (i % 7 == 3 ? FrameString("t" + std::to_string(i), 256) : FrameString("", 0)) +
               FrameU32(depths[i]);
    }
    return bytes;
  };
  std::vector<std::string> files = {
      ExampleDocument(),
      FrameU32(0),
      FrameU32(3),
      document({0, 2, 5, 1, 1, 3}),
      document({0, 1, 0, 1, 2, 0, 0, 3}),
      document({4, 1, 2, 9, 0, 5, 6, 2}),
      document({0, 1, 2, 3, 0, 1}),
      FrameU32(0xFFFFFFFFu) + ExampleDocument().substr(8),
  };
  // Names that hold a byte 0 behind the name of the node before them, and then that name again.
  const auto node = [](const std::string& name, const std::string& attribute, uint32_t depth) {
    return FrameString(name, 256) + FrameU32(16) + FrameU32(1) + FrameString(attribute, 256) +
           FrameString("v", 256) + FrameString("", 0) + FrameU32(depth);
  };
  files.push_back(FrameU32(5) + node("top", "a", 0) + node("n0", "a", 1) +
                  node(std::string("n0\0x", 4), std::string("a\0b", 3), 1) + node("n0", "a", 1) +
                  node("n0", "a", 2));
  // Long names and short ones taking turns at the same places, each repeated.
  const std::string longName(30, 'L');
  files.push_back(FrameU32(7) + node("top", "a", 0) + node(longName, longName, 1) +
                  node(longName, longName, 1) + node("n0", "a", 1) + node("n0", "a", 2) +
                  node(longName, "a", 1) + node("n0", longName, 1));
  const std::string example = ExampleDocument();
  for (std::size_t cut = 0; cut < example.size(); ++cut) files.push_back(example.substr(0, cut));
  std::mt19937 random(11);
  for (int i = 0; i < 200; ++i) {
    std::vector<uint32_t> depths(1 + random() % 30);
    for (uint32_t& depth : depths) depth = random() % 7;
    files.push_back(document(depths));
  }
  std::string garbage(4096, '\0');
  for (char& byte : garbage) byte = static_cast<char>(random());
  files.push_back(garbage);

  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = dir_.Write("r.kvx", files[i]);
    ASSERT_EQ(document_.LoadFile(path.c_str()), kOk) << i;
    XmlDocumentTree& loaded = document_.DocumentTree();
    // The top node itself is not handed over: its label is cut from the loaded tree's shape.
    std::string expected = "T";
    if (loaded.GoRoot() == kTreeOk) {
      XmlDocumentTree top;
      EXPECT_EQ(top.AddSibling(&loaded.GetCursor()->GetValue()), kTreeOk);
      expected += Shape(loaded).substr(Shape(top).size());
    }
    for (const bool taking : {true, false}) {
      RebuildingSink sink(taking);
      ASSERT_EQ(XmlDocument::ReadBinary(path.c_str(), sink), kOk) << i;
      EXPECT_EQ(Shape(sink.tree), expected) << i << (taking ? " taking" : " copying");
      EXPECT_EQ(sink.ends, 1);
      EXPECT_EQ(sink.endResult, kOk);
    }
  }
  RebuildingSink sink;
  EXPECT_EQ(XmlDocument::ReadBinary(dir_.File("missing.kvx").c_str(), sink), kCannotOpen);
}

// Memory that runs out while the reader reuses its node, whose attribute list the sink shares
// here, ends the reading as out of memory; a run with memory enough hands every node over.
TEST_F(XmlDocumentTest, ReadBinaryWithoutMemoryEndsTheReading) {
  const auto node = [](uint32_t attributes, uint32_t depth) {
    std::string bytes = FrameString("n", 256) + FrameU32(16) + FrameU32(attributes);
    for (uint32_t k = 0; k < attributes; ++k) {
      bytes += FrameString("a" + std::to_string(k), 256) + FrameString("v", 256);
    }
    return bytes + FrameString("", 0) + FrameU32(depth);
  };
  const std::string path = dir_.Write(
      "m.kvx", FrameU32(5) + node(0, 0) + node(3, 1) + node(1, 1) + node(2, 1) + node(0, 1));
  test::AllocationSweep sweep;
  while (sweep.Next()) {
    RebuildingSink sink(false);
    sweep.Arm();
    const int32_t read = XmlDocument::ReadBinary(path.c_str(), sink);
    const bool failed = sweep.Disarm();
    EXPECT_EQ(read, failed ? kOutOfMemory : kOk) << sweep.Run();
    // Memory for the file's window fails before the reading begins, with no end told.
    EXPECT_LE(sink.ends, 1);
    if (sink.ends == 1) {
      EXPECT_EQ(sink.endResult, read);
    }
    if (!failed) {
      EXPECT_EQ(Shape(sink.tree), "T(n[a0=v,a1=v,a2=v],n[a0=v],n[a0=v,a1=v],n)");
    }
  }
  EXPECT_TRUE(sweep.Completed());
}

TEST_F(XmlDocumentTest, MillionLevelsDeepBinaryFile) {
  constexpr uint32_t kDepth = 1000000;
  const std::string empty = FrameString("", 0);
  const std::string record = empty + FrameU32(0) + FrameU32(0) + empty;
  std::string bytes = FrameU32(kDepth);
  bytes.reserve(kDepth * (record.size() + 8) + 8);
  for (uint32_t depth = 0; depth < kDepth; ++depth) bytes += record + FrameU32(depth);
  std::string shape;
  const std::string path = dir_.Write("deep.kvx", bytes);
  bytes.clear();
  ASSERT_EQ(document_.LoadFile(path.c_str()), kOk);
  XmlDocumentTree& tree = document_.DocumentTree();
  EXPECT_EQ(tree.Count(), kDepth);
  uint32_t levels = 1;
  while (tree.GoFirstChild() == kTreeOk) ++levels;
  EXPECT_EQ(levels, kDepth);
  XmlDocumentTree copy;
  static_cast<void>(document_.CopyTree(copy));
  EXPECT_EQ(copy.Count(), kDepth);
}

TEST_F(XmlDocumentTest, TextToBinaryGivesTheExample) {
  std::string shape;
  ASSERT_EQ(Load("a.xml", "<a b=\"c\"/>", &shape), kOk);
  XmlDocumentTree copy;
  static_cast<void>(document_.CopyTree(copy));
  const std::string path = dir_.File("a.kvx");
  ASSERT_EQ(WriteBinaryDocument(copy, path.c_str()), kOk);
  EXPECT_EQ(test::ReadFile(path), ExampleDocument());
  ASSERT_EQ(document_.LoadFile(path.c_str()), kOk);
  EXPECT_EQ(Shape(document_.DocumentTree()), "KvXmlDocument(a[b=c])");
}

TEST_F(XmlDocumentTest, RoundTripThroughTheBinaryForm) {
  const char* description = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- File system of the controller: what each access level sees. -->
<config>
  <root>
    <dir uuid="{6A1D7C3E-0001}" type="NCK" attr="user" input_path="$NCK$/MPF.DIR">
      <file uuid="{6A1D7C3E-0002}" type="NCK" attr="oem_low|hide_in_xtm" input_path="MAIN.MPF"/>
      <container uuid='{6A1D7C3E-0003}' type="VIRT" attr="">
        <dir uuid="{6A1D7C3E-0004}" type="USB" input_path="u:/"></dir>
      </container>
    </dir>
    <dir uuid="{6A1D7C3E-0005}" type="CF" attr="system" input_path="$HMIOEMDATA$/cycles"/>
  </root>
  <VirtualNames>
    <name key="{6A1D7C3E-0001}">Part programs</name>
    <name key="{6A1D7C3E-0005}">  Cycles, with spaces  </name>
  </VirtualNames>
</config>
)";
  std::string shape;
  ASSERT_EQ(Load("d.xml", description, &shape), kOk);
  XmlDocumentTree copy;
  static_cast<void>(document_.CopyTree(copy));
  const std::string path = dir_.File("d.kvx");
  ASSERT_EQ(WriteBinaryDocument(copy, path.c_str()), kOk);
  ASSERT_EQ(document_.LoadFile(path.c_str()), kOk);
  EXPECT_EQ(Shape(document_.DocumentTree()), shape);
  EXPECT_NE(shape.find("name[key={6A1D7C3E-0005}]{  Cycles, with spaces  }"), std::string::npos);
}

// The capacities a document stores in its binary form are those that appending each token byte
// by byte gives, and those of attribute lists that grow one attribute at a time, whatever room the
// loader gives the blocks.
TEST_F(XmlDocumentTest, StoredCapacitiesOfParsedTokens) {
  const struct Case {
    std::string value;
    uint32_t capacity;
  } kCases[] = {
      {"", 0},     // an empty value has no block
      {"v", 256},  // short tokens report the inline capacity
      {std::string(255, 'v'), 256},
      {std::string(256, 'v'), 257},  // beyond it, exactly the text and its terminator
      {std::string(257, 'v'), 258},
      {std::string(600, 'v'), 601},
      {std::string(3, '\0'), 0},  // bytes 0 are left out: nothing was appended
      {"a" + std::string(300, '\0') + "b", 256},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value.size());
    std::string shape;
    ASSERT_EQ(Load("c.xml", "<a b='" + c.value + "'>" + c.value + "x</a>", &shape), kOk);
    XmlDocumentTree& tree = document_.DocumentTree();
    ASSERT_EQ(tree.GoFirstChild(), kTreeOk);
    const XmlNode& a = tree.GetCursor()->GetValue();
    EXPECT_EQ(a.attributes.Find("b").value.Capacity(), c.capacity);
    EXPECT_EQ(a.name.Capacity(), 256u);
    EXPECT_EQ(a.attributes.Capacity(), 16u);
  }
  // Attribute lists: 16 places for up to 16 attributes, then 32; held whitespace of a text over
  // 256 bytes counts like its other bytes.
  for (const uint32_t count : {1u, 16u, 17u, 40u}) {
    SCOPED_TRACE(count);
    std::string tag = "<a";
    for (uint32_t i = 0; i < count; ++i)
      tag += " n" + std::to_string(i) + "='" + std::to_string(i) + "'";
    std::string shape;
    ASSERT_EQ(Load("l.xml", tag + ">" + std::string(300, ' ') + "t</a>", &shape), kOk);
    XmlDocumentTree& tree = document_.DocumentTree();
    ASSERT_EQ(tree.GoFirstChild(), kTreeOk);
    const XmlNode& a = tree.GetCursor()->GetValue();
    EXPECT_EQ(a.attributes.Count(), count);
    EXPECT_EQ(a.attributes.Capacity(), count <= 16 ? 16u : count <= 32 ? 32u : 64u);
    EXPECT_EQ(a.text.Capacity(), 302u);
    EXPECT_STREQ(a.attributes.At(count - 1).value.CStr(), std::to_string(count - 1).c_str());
  }
}

// Recurring names share their string block within a document; writing to one leaves the others,
// and nothing stays allocated once the document is gone.
TEST_F(XmlDocumentTest, RecurringTokensShareTheirBlocks) {
  const std::string path = dir_.Write("s.xml", "<dir type='NCK'/><dir type='NCK'/><x dir='dir'/>");
  const long before = memory_faults::LiveBlocks();
  {
    XmlDocument document;
    ASSERT_EQ(document.LoadFile(path.c_str()), kOk);
    XmlDocumentTree& tree = document.DocumentTree();
    ASSERT_EQ(tree.GoFirstChild(), kTreeOk);
    XmlNode& first = tree.GetCursor()->GetValue();
    ASSERT_EQ(tree.GoNextSibling(), kTreeOk);
    const XmlNode& second = tree.GetCursor()->GetValue();
    ASSERT_EQ(tree.GoNextSibling(), kTreeOk);
    const XmlNode& third = tree.GetCursor()->GetValue();
    EXPECT_EQ(first.name.CStr(), second.name.CStr());
    EXPECT_EQ(first.attributes.At(0).value.CStr(), second.attributes.At(0).value.CStr());
    EXPECT_EQ(third.attributes.At(0).name.CStr(), third.attributes.At(0).value.CStr());
    first.name.Append("x");
    EXPECT_STREQ(first.name.CStr(), "dirx");
    EXPECT_STREQ(second.name.CStr(), "dir");
    EXPECT_EQ(second.name.Capacity(), 256u);
  }
  EXPECT_EQ(memory_faults::LiveBlocks(), before);
}

TEST_F(XmlDocumentTest, LongTokensAreReadInLinearTime) {
  constexpr std::size_t kSize = 10 << 20;
  const std::string text(kSize, 't');
  const std::string value(kSize, 'v');
  const auto start = std::chrono::steady_clock::now();
  std::string shape;
  ASSERT_EQ(Load("long.xml", "<a b='" + value + "'>" + text + "</a>", &shape), kOk);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  XmlDocumentTree& tree = document_.DocumentTree();
  ASSERT_EQ(tree.GoFirstChild(), kTreeOk);
  const XmlNode& a = tree.GetCursor()->GetValue();
  EXPECT_EQ(a.text.Length(), kSize);
  EXPECT_EQ(a.attributes.Find("b").value.Length(), kSize);
  // The blocks are those of byte-by-byte appending: exactly the text and its terminator.
  EXPECT_EQ(a.text.Capacity(), kSize + 1);
  EXPECT_EQ(a.attributes.Find("b").value.Capacity(), kSize + 1);
}

// The text is scanned where the file's window holds it: tags, names and values that the window's
// refills cut, at every offset, load as they do alone.
TEST_F(XmlDocumentTest, TextAcrossWindowRefillsLoadsAsItsUnits) {
  // An odd length puts the refills at every offset of a unit over the file.
  const std::string unit =
      "<dir uuid=\"D-1\" type='VIRT' attr=\"user\">\n  <file a=\"x y\"\n b=\"\"/><!-- c -->\n"
      "  <t>some text</t>\r\n</dir> \n";
  ASSERT_EQ(unit.size() % 2, 1u);
  std::string shape;
  ASSERT_EQ(Load("unit.xml", unit, &shape), kOk);
  const std::string prefix = "KvXmlDocument(";
  ASSERT_EQ(shape.compare(0, prefix.size(), prefix), 0);
  const std::string unitShape = shape.substr(prefix.size(), shape.size() - prefix.size() - 1);
  std::string document;
  std::string expected = prefix;
  for (int i = 0; document.size() < 3 * 64 * 1024; ++i) {
    document += unit;
    expected += (i == 0 ? "" : ",") + unitShape;
  }
  ASSERT_EQ(Load("many.xml", document, &shape), kOk);
  EXPECT_EQ(shape, expected + ")");
}

TEST_F(XmlDocumentTest, DeepXmlTextExhaustsTheReader) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "<a>";
  std::string shape;
  EXPECT_EQ(Load("deep.xml", text, &shape), kXmlReadFailed);
}

}  // namespace
}  // namespace cncfs
