// Document nodes: the stream form of a node and of its attributes.
#include "XmlNode.h"

#include <gtest/gtest.h>

#include "StreamBytes.h"

namespace cncfs {
namespace {

using test::StringRecord;
using test::U32;
using test::Written;

// Saves a node to a memory stream, compares the bytes with a record assembled by hand, then loads
// them into a second node and compares the fields. A separate case loads from a stream nothing was
// written to.
TEST(XmlNode, SaveAndLoad) {
  XmlAttributeList attributes;
  EXPECT_GE(attributes.Append(XmlAttribute("uuid", "{1}")), 0);
  EXPECT_GE(attributes.Append(XmlAttribute("uuid", "{2}")), 0);
  EXPECT_GE(attributes.Append(XmlAttribute("type", "")), 0);
  const XmlNode node("dir", attributes, "  text\n");

  MemoryStream out(64, nullptr);
  static_cast<void>(node.Save(out));
  const std::string empty = U32(256) + U32(1) + std::string(1, '\0');
  // Name first, then the attributes in the order appended, then the text; both "uuid" entries
  // stay, so a repeated name is not merged.
  EXPECT_EQ(Written(out), StringRecord("dir", 256) + U32(16) + U32(3) + StringRecord("uuid", 256) +
                              StringRecord("{1}", 256) + StringRecord("uuid", 256) +
                              StringRecord("{2}", 256) + StringRecord("type", 256) + empty +
                              StringRecord("  text\n", 256));

  out.Rewind();
  XmlNode back;
  static_cast<void>(back.Load(out));
  EXPECT_STREQ(back.name.CStr(), "dir");
  // Stops the test on a wrong count, before the loop indexes the loaded list.
  ASSERT_EQ(back.attributes.Count(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(back.attributes.At(i).name.CStr(), attributes.At(i).name.CStr());
    EXPECT_STREQ(back.attributes.At(i).value.CStr(), attributes.At(i).value.CStr());
  }
  EXPECT_STREQ(back.text.CStr(), "  text\n");
}

TEST(XmlNode, LoadPastTheEndGivesAnEmptyNode) {
  MemoryStream in(4, nullptr);
  // Starts with non-empty strings, so the empty ones below show that Load replaced them.
  XmlNode node("old", XmlAttributeList(), "old");
  static_cast<void>(node.Load(in));
  EXPECT_STREQ(node.name.CStr(), "");
  EXPECT_EQ(node.attributes.Count(), 0u);
  EXPECT_STREQ(node.text.CStr(), "");
}

}  // namespace
}  // namespace cncfs
