// The tolerant scan of a description's text: elements, their names, attributes and nesting, in
// whole texts and in texts broken as they are while being typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/DescriptionOutline.h"

namespace cncfs {
namespace {

using tool::lsp::DescriptionOutline;

// The outline as one line: each element as its depth, name and attributes ("name=value", a value
// without closing quote followed by "…", an attribute without value as its name), in order.
std::string Shape(const DescriptionOutline& outline) {
  std::string shape;
  for (const DescriptionOutline::Element& element : outline.Elements()) {
    if (!shape.empty()) shape += " ";
    // A root that holds a dir with the uuid a gives "0:root 1:dir[uuid=a]": depths count from 0 at
    // the top level, and one space parts the elements.
    shape += std::to_string(element.depth) + ":" + std::string(outline.Name(element));
    for (uint32_t i = 0; i < element.attributeCount; ++i) {
      const DescriptionOutline::Attribute& attribute = *outline.AttributeOf(element, i);
      shape += "[" + std::string(outline.Slice(attribute.Name()));
      if (attribute.hasValue) {
        shape +=
            "=" + std::string(outline.Slice(attribute.Value())) + (attribute.closed ? "" : "…");
      }
      shape += "]";
    }
    // The "!" marks a start tag that broke off before its '>', at the next '<' or at the end of
    // the text.
    if (!element.tagClosed) shape += "!";
  }
  return shape;
}

TEST(DescriptionOutlineTest, ScansElementsAttributesAndNesting) {
  // The broken cases fix how the scan recovers. A value ends at the next quote or at a '<',
  // whichever comes first; a tag cut off by a '<' holds nothing, so the file after it is its
  // sibling at depth 1. An end tag also closes the elements still open inside the one it names,
  // and is ignored when no open element has its name.
  const struct Case {
    const char* what;
    const char* text;
    const char* shape;
  } cases[] = {
      {"whole",
       "<?xml version=\"1.0\"?>\n<root><dir uuid=\"a\" type='CF'><file uuid=\"b\"/></dir>"
       "</root>\n<VirtualNames><a textid=\"T\"/></VirtualNames>",
       "0:root 1:dir[uuid=a][type=CF] 2:file[uuid=b] 0:VirtualNames 1:a[textid=T]"},
      {"comments hold no tags", "<root><!-- <dir uuid=\"x\"> --><file uuid=\"y\"/></root>",
       "0:root 1:file[uuid=y]"},
      {"a tag left open", "<root>\n<dir uuid=\"a\" ty\n<file uuid=\"b\"/></root>",
       "0:root 1:dir[uuid=a][ty]! 1:file[uuid=b]"},
      {"a value left open", "<root><dir uuid=\"a type=\"CF\"/><file uuid=\"b\"/>",
       "0:root 1:dir[uuid=a type=][CF] 1:file[uuid=b]"},
      {"a value running into the next tag", "<root><dir uuid=\"a\n<file uuid=\"b\"/></root>",
       "0:root 1:dir[uuid=a\n…]! 1:file[uuid=b]"},
      {"an end tag of another name", "<root><dir uuid=\"a\"><file uuid=\"b\"></dir><dir/></root>",
       "0:root 1:dir[uuid=a] 2:file[uuid=b] 1:dir"},
      {"an end tag that closes nothing", "<root></dir><dir/></root>", "0:root 1:dir"},
      {"a lone '<' while typing", "<root>\n  <\n  <dir/>\n</root>", "0:root 1:dir"},
      {"the end of the text inside a tag", "<root><dir uuid=", "0:root 1:dir[uuid]!"},
      {"CDATA and a declaration", "<!DOCTYPE x><root><![CDATA[<dir/>]]></root>", "0:root"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Shape(DescriptionOutline(c.text)), c.shape);
  }
}

TEST(DescriptionOutlineTest, FindsTheTagAndTheHolderOfAnOffset) {
  const std::string text =
      "<root>\n  <dir uuid=\"a\">\n    <file uuid=\"b\"/>\n    \n  </dir>\n  \n</root>\n<!-- x -->";
  const DescriptionOutline outline(text);
  // kNone becomes "-", so that the table can expect the absence of an element as it expects a
  // name.
  const auto name = [&](uint32_t element) {
    return element == DescriptionOutline::kNone
               ? std::string("-")
               : std::string(outline.Name(outline.Elements()[element]));
  };
  // Inside a start tag the holder is the parent, not the tag's own element. At the '<' of an end
  // tag the offset still belongs to the content, so the holder is dir; two characters on, inside
  // the end tag, it is root.
  const struct Case {
    std::size_t offset;
    const char* tag;
    const char* holder;
  } cases[] = {
      {text.find("dir uuid"), "dir", "root"},
      {text.find("\"a\"") + 1, "dir", "root"},
      {text.find("file") + 4, "file", "dir"},
      {text.find("\n    \n") + 5, "-", "dir"},
      {text.find("\n  \n") + 3, "-", "root"},
      {text.find("</dir>"), "-", "dir"},
      {text.find("</dir>") + 2, "-", "root"},
      {0, "-", "-"},
      {text.size() - 2, "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(name(outline.TagAt(c.offset)), c.tag);
    EXPECT_EQ(name(outline.HolderOf(c.offset)), c.holder);
  }
  // Four characters before the end is the blank in front of "-->", still within the comment. An
  // offset in an element's tag does not count as markup here.
  EXPECT_TRUE(outline.InMarkup(text.size() - 4));
  EXPECT_FALSE(outline.InMarkup(text.find("dir")));
  // StartingAt takes the offset of the '<' itself; one character further finds nothing.
  EXPECT_EQ(name(outline.StartingAt(text.find("<file"))), "file");
  EXPECT_EQ(outline.StartingAt(text.find("<file") + 1), DescriptionOutline::kNone);
  // Each element runs to the end of its end tag, or its own tag's.
  const auto& dir = outline.Elements()[1];
  EXPECT_EQ(text.substr(dir.end - 6, 6), "</dir>");
  // Elements are in text order, so root is 0, dir 1 and file 2. The first "/>" in the text is
  // file's.
  EXPECT_EQ(outline.Elements()[2].end, text.find("/>") + 2);
}

TEST(DescriptionOutlineTest, ScansDeepNestingWithoutRecursion) {
  // Deep enough that a scan calling itself once per level would risk running out of stack.
  constexpr std::size_t kDepth = 100000;
  std::string text = "<root>";
  for (std::size_t i = 0; i < kDepth; ++i) text += "<dir a=\"1\">";
  // Left unclosed: each runs to the end of the text.
  const DescriptionOutline outline(text);
  ASSERT_EQ(outline.Elements().size(), kDepth + 1);
  EXPECT_EQ(outline.Elements().back().depth, kDepth);
  // The root has index 0 and the dirs 1 to kDepth, so the last one's parent is at kDepth - 1, and
  // the last one holds the end of the text.
  EXPECT_EQ(outline.Elements().back().parent, kDepth - 1);
  EXPECT_EQ(outline.HolderOf(text.size()), kDepth);
}

}  // namespace
}  // namespace cncfs
