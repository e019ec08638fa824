// Display names: the "VirtualNames" section read into the text-id map.
#include "DisplayNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "BuildObserver.h"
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
  EXPECT_EQ(tree.AddSibling(&section), kTreeOk);
  for (const Name& n : names) {
    XmlAttributeList attributes;
    EXPECT_GE(attributes.Append(XmlAttribute("other", "o")), 0);
    if (n.textId != nullptr) {
      EXPECT_GE(attributes.Append(XmlAttribute("textid", n.textId)), 0);
    }
    const XmlNode node(n.name, attributes, SharedString());
    EXPECT_EQ(tree.AddChild(&node), kTreeOk);
  }
  EXPECT_EQ(tree.GoFirstChild(), kTreeOk);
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

// A section longer than the names checked together: a name that repeats an earlier one is found
// whether it comes in the first lot or a later one, and ends the section there.
TEST(LoadDisplayNames, LongSections) {
  constexpr int kNames = 10000;
  for (const int repeatAt : {-1, 100, 4095, 4096, 9999}) {
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i) names.push_back("n" + std::to_string(i));
    if (repeatAt >= 0) names[repeatAt] = "n" + std::to_string(repeatAt / 2);
    std::vector<Name> section;
    for (const std::string& name : names) section.push_back({name.c_str(), "T"});
    XmlTree tree;
    Build(tree, section);
    StringMap map;
    EXPECT_EQ(LoadDisplayNames(tree, &map), repeatAt < 0 ? kOk : kSemanticError) << repeatAt;
    EXPECT_EQ(map.Count(), repeatAt < 0 ? kNames : static_cast<uint32_t>(repeatAt)) << repeatAt;
    EXPECT_STREQ(map.Find("{n0}").CStr(), "T");
    if (repeatAt >= 0 && repeatAt + 1 < kNames) {
      const std::string after = "{n" + std::to_string(repeatAt + 1) + "}";
      EXPECT_FALSE(map.Contains(after.c_str())) << repeatAt;
    }
  }
}

// An observer hears of each name at its own node. With one, each name is checked as it comes;
// that must stay a lookup in the map's index, not a rebuild of the index for every name, which
// would take minutes here instead of milliseconds.
TEST(LoadDisplayNames, ObservedLongSection) {
  class Counter final : public BuildObserver {
   public:
    bool Open(SharedString&, StringPairList&, const NodePlace&) override { return ++nodes > 0; }
    bool Open(SharedString&, XmlAttributeList&, const NodePlace&) override { return ++nodes > 0; }
    void Text(SharedString&) override {}
    void Close() override {}
    void End(int32_t) override {}
    void Built(const FsElement&) override {}
    void NameRead(const SharedString&) override { ++read; }
    void Report(Problem problem, int32_t, const char*, std::size_t) override {
      if (problem == Problem::kRepeatedName) repeatedAt = nodes - 1;
      if (problem == Problem::kNameNotRead) ++notRead;
    }
    int nodes = 0;
    int read = 0;
    int repeatedAt = -1;
    int notRead = 0;
  };
  constexpr int kNames = 50000;
  constexpr int kRepeatAt = 30000;
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) names.push_back("n" + std::to_string(i));
  names[kRepeatAt] = "n7";
  std::vector<Name> section;
  for (const std::string& name : names) section.push_back({name.c_str(), "T"});
  XmlTree tree;
  Build(tree, section);
  StringMap map;
  Counter counter;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(LoadDisplayNames(tree, &map, &counter), kSemanticError);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(map.Count(), static_cast<uint32_t>(kRepeatAt));
  EXPECT_EQ(counter.read, kRepeatAt);
  EXPECT_EQ(counter.repeatedAt, kRepeatAt);
  EXPECT_EQ(counter.notRead, kNames - kRepeatAt - 1);
  EXPECT_LT(took.count(), 10.0);
}

}  // namespace
}  // namespace cncfs
