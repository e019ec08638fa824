// Display names: the "VirtualNames" section read into the text-id map.
#include "DisplayNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResultCode.h"

namespace cncfs {
namespace {

struct Name {
  const char* name;
  const char* textId;  // null: no "textid" attribute
};

// A document tree of a "VirtualNames" node with these children; the cursor on its first child.
void Build(XmlTree& tree, const std::vector<Name>& names) {
  const XmlNode section("VirtualNames", XmlAttributeList(), SharedString());
  tree.AddSibling(&section);
  for (const Name& n : names) {
    XmlAttributeList attributes;
    attributes.Append(XmlAttribute("other", "o"));
    if (n.textId != nullptr) attributes.Append(XmlAttribute("textid", n.textId));
    const XmlNode node(n.name, attributes, SharedString());
    tree.AddChild(&node);
  }
  tree.GoFirstChild();
}

std::vector<std::string> Entries(const StringMap& map) {
  std::vector<std::string> entries;
  for (uint32_t i = 0; i < map.Count(); ++i) {
    entries.push_back(std::string(map.KeyAt(i).CStr()) + "=" + map.ValueAt(i).CStr());
  }
  return entries;
}

TEST(LoadDisplayNames, Cases) {
  const struct Case {
    std::vector<Name> names;
    int32_t result;
    std::vector<std::string> entries;
  } cases[] = {
      {{{"abc", "T1"}, {"def", nullptr}}, kOk, {"{abc}=T1", "{def}="}},
      {{{"abc", "T1"}, {"xyz", "T2"}, {"abc", "T3"}, {"late", "T4"}},
       kSemanticError,
       {"{abc}=T1", "{xyz}=T2"}},
      {{{"abc", "lower"}, {"ABC", "upper"}}, kOk, {"{abc}=lower", "{ABC}=upper"}},
      {{{"e", ""}}, kOk, {"{e}="}},
  };
  for (const Case& c : cases) {
    XmlTree tree;
    Build(tree, c.names);
    StringMap map;
    EXPECT_EQ(LoadDisplayNames(tree, &map), c.result);
    EXPECT_EQ(Entries(map), c.entries);
  }
}

TEST(LoadDisplayNames, SecondSectionFeedsTheSameMap) {
  StringMap map;
  XmlTree first;
  Build(first, {{"a", "1"}, {"b", "2"}});
  EXPECT_EQ(LoadDisplayNames(first, &map), kOk);
  XmlTree second;
  Build(second, {{"c", "3"}, {"a", "4"}});
  EXPECT_EQ(LoadDisplayNames(second, &map), kSemanticError);
  EXPECT_EQ(Entries(map), (std::vector<std::string>{"{a}=1", "{b}=2", "{c}=3"}));

  XmlTree empty;
  EXPECT_EQ(LoadDisplayNames(empty, &map), kOk);
  EXPECT_EQ(LoadDisplayNames(first, nullptr), kNotLoaded);
}

}  // namespace
}  // namespace cncfs
