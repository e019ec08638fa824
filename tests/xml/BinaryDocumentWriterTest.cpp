// Writing the binary document form.
#include "BinaryDocumentWriter.h"

#include <gtest/gtest.h>

#include "ResultCode.h"
#include "TempDir.h"
#include "XmlShape.h"

namespace cncfs {
namespace {

// Builds a top node with one child a carrying b=c, writes it and compares the file with the
// expected bytes. AddSibling has to come first, since it gives the empty tree the node that
// AddChild then hangs a below.
TEST(BinaryDocumentWriter, WritesTheExampleByteForByte) {
  XmlTree tree;
  const XmlNode top("KvXmlDocument", XmlAttributeList(), SharedString());
  EXPECT_EQ(tree.AddSibling(&top), kTreeOk);
  XmlAttributeList attributes;
  EXPECT_GE(attributes.Append(XmlAttribute("b", "c")), 0);
  const XmlNode a("a", attributes, SharedString());
  EXPECT_EQ(tree.AddChild(&a), kTreeOk);

  test::TempDir dir;
  const std::string path = dir.File("example.kvx");
  EXPECT_EQ(WriteBinaryDocument(tree, path.c_str()), kOk);
  const std::string bytes = test::ReadFile(path);
  // 25 frames: 100 bytes of checksums, 4 each, and 98 bytes of data.
  EXPECT_EQ(bytes.size(), 198u);
  EXPECT_EQ(bytes, test::ExampleDocument());

  // An existing longer file is replaced, not overwritten in part.
  XmlTree empty;
  // An empty tree is a single frame holding count 0.
  EXPECT_EQ(WriteBinaryDocument(empty, path.c_str()), kOk);
  EXPECT_EQ(test::ReadFile(path), test::FrameU32(0));

  EXPECT_EQ(WriteBinaryDocument(tree, dir.File("missing/dir/x.kvx").c_str()), kCannotOpen);
}

}  // namespace
}  // namespace cncfs
