// The id index against the walk it replaces: every id, present or not, gets the node
// FindElementById finds from ROOT's first child, on trees built directly and on loaded
// descriptions, and after a reload.
#include "ElementIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "AllocationSweep.h"
#include "ElementLookup.h"
#include "ElementTrees.h"
#include "LibraryState.h"
#include "Memory.h"
#include "TempDir.h"
#include "cncfs.h"

namespace cncfs {
namespace {

class ElementIndexTest : public ::testing::Test {
 protected:
  ElementIndexTest() { root_ = Add(nullptr, new FsDirectory("ROOT"), "root"); }
  ~ElementIndexTest() override { DestroyElements(tree_); }

  // Adds element with id "{name}" below parent (as the root when parent is null).
  FsTree::Node* Add(FsTree::Node* parent, FsElement* element, const char* name, int level = 7) {
    return test::AddElement(tree_, parent, element, name, level);
  }

  // FindElementById as GetElements asks it: from ROOT's first child.
  FsTree::Node* Walk(const char* id) {
    EXPECT_EQ(tree_.GoRoot(), kTreeOk);
    if (tree_.GoFirstChild() != kTreeOk) return nullptr;
    return FindElementById(&tree_, id);
  }

  // Every id of the tree, up-directories and ROOT included, and a few that no element has.
  std::vector<std::string> AllIds() {
    std::vector<std::string> ids = {"", "{}", "{nothing}", "nothing", "{KvDirUp}", "{root}"};
    EXPECT_EQ(tree_.GoRoot(), kTreeOk);
    do {
      ids.push_back(tree_.GetCursor()->GetValue()->GetId().CStr());
    } while (tree_.NextPreOrder() == kTreeOk);
    return ids;
  }

  FsTree tree_;
  FsTree::Node* root_;
};

TEST_F(ElementIndexTest, FindsWhatTheWalkFinds) {
  FsTree::Node* onlyUp = Add(root_, new FsDirectory(""), "onlyUp");  // holds its up-directory
  FsTree::Node* afterOnlyUp = Add(root_, new FsFile(""), "afterOnlyUp");
  FsTree::Node* outer = Add(root_, new FsDirectory(""), "outer");
  FsTree::Node* box = Add(outer, new FsContainer(""), "box");
  FsTree::Node* twinInside = Add(box, new FsFile(""), "twin");
  FsTree::Node* hidden = Add(root_, new FsDirectory(""), "hidden", 0);
  FsTree::Node* underHidden = Add(hidden, new FsFile(""), "underHidden", 0);
  Add(root_, new FsFile(""), "twin");  // the same id again, later and higher up
  FsTree::Node* sameCase = Add(root_, new FsFile(""), "abc");
  FsTree::Node* upperCase = Add(root_, new FsFile(""), "ABC");
  FsTree::Node* file = Add(root_, new FsFile(""), "file");
  Add(file, new FsFile(""), "belowFile");  // a file's children are never searched
  FsTree::Node* fakeUp = Add(root_, new FsDirectory(""), "KvDirUp");  // taken as up-directory
  Add(fakeUp, new FsFile(""), "belowFakeUp");
  // An element with ROOT's id is found; ROOT itself never is.
  FsTree::Node* rootTwin = Add(outer, new FsFile(""), "root");

  const struct Case {
    const char* id;
    FsTree::Node* found;
  } cases[] = {
      {"{onlyUp}", onlyUp},
      {"{afterOnlyUp}", afterOnlyUp},
      {"{twin}", twinInside},
      {"{box}", box},
      {"{hidden}", hidden},
      {"{underHidden}", underHidden},
      {"{abc}", sameCase},
      {"{ABC}", upperCase},
      {"{Abc}", nullptr},
      {"abc", nullptr},
      {"{abc", nullptr},
      {"{abc} ", nullptr},
      {"{KvDirUp}", nullptr},
      {"{belowFakeUp}", nullptr},
      {"{belowFile}", nullptr},
      {"{root}", rootTwin},
      {"", nullptr},
      {nullptr, nullptr},
  };
  ElementIndex* index = ElementIndex::Build(tree_);
  ASSERT_NE(index, nullptr);
  for (const Case& c : cases) {
    const char* shown = c.id != nullptr ? c.id : "(null)";
    EXPECT_EQ(index->Find(c.id), c.found) << shown;
    EXPECT_EQ(Walk(c.id), c.found) << shown;
  }
  for (const std::string& id : AllIds()) EXPECT_EQ(index->Find(id.c_str()), Walk(id.c_str())) << id;
  ElementIndex::Destroy(index);
}

// Trees of many shapes, with ids drawn from a small set so that most occur several times, at
// different depths, in files and directories, hidden or not.
TEST_F(ElementIndexTest, RandomTreesWithRepeatedIds) {
  std::mt19937 random(20240607);
  for (int round = 0; round < 20; ++round) {
    DestroyElements(tree_);
    root_ = Add(nullptr, new FsDirectory("ROOT"), "root");
    std::vector<FsTree::Node*> directories = {root_};
    const int elements = 50 + round * 40;
    for (int i = 0; i < elements; ++i) {
      FsTree::Node* parent = directories[random() % directories.size()];
      const std::string name = "e" + std::to_string(random() % (elements / 3 + 1));
      const int kind = static_cast<int>(random() % 6);
      FsElement* element = nullptr;
      if (kind == 0) {
        element = new FsDirectory("");
      } else if (kind == 1) {
        element = new FsContainer("");
      } else {
        element = new FsFile("");
      }
      FsTree::Node* node = Add(parent, element, name.c_str(), static_cast<int>(random() % 8));
      if (element->IsDirectory()) directories.push_back(node);
    }
    ElementIndex* index = ElementIndex::Build(tree_);
    ASSERT_NE(index, nullptr);
    for (const std::string& id : AllIds()) {
      ASSERT_EQ(index->Find(id.c_str()), Walk(id.c_str())) << "round " << round << " " << id;
    }
    ElementIndex::Destroy(index);
  }
}

TEST_F(ElementIndexTest, EmptyTreesChangesAndMemoryFailures) {
  FsTree empty;
  EXPECT_EQ(ElementIndex::Build(empty), nullptr);  // no root
  ElementIndex* alone = ElementIndex::Build(tree_);
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->Find("{root}"), nullptr);
  EXPECT_TRUE(alone->Indexes(tree_));
  EXPECT_FALSE(alone->Indexes(empty));
  FsTree::Node* a = Add(root_, new FsFile(""), "a");
  EXPECT_FALSE(alone->Indexes(tree_));  // a node was added since
  ElementIndex::Destroy(alone);
  ElementIndex::Destroy(nullptr);

  const long live = memory_faults::LiveBlocks();
  test::AllocationSweep sweep;
  ElementIndex* index = nullptr;
  while (sweep.Next()) {
    sweep.Arm();
    index = ElementIndex::Build(tree_);
    if (sweep.Disarm()) {
      EXPECT_EQ(index, nullptr) << sweep.Run();
      EXPECT_EQ(memory_faults::LiveBlocks(), live) << sweep.Run();
    }
  }
  EXPECT_EQ(sweep.FailedRuns(), 1);  // the index with its slots, one block
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->Find("{a}"), a);
  ElementIndex::Destroy(index);
  EXPECT_EQ(memory_faults::LiveBlocks(), live);
}

// What GetElements answers for id: the ids of the records, or "-1" and the count it reported
// when it failed ("-1", "untouched" when it left the count alone).
std::vector<std::string> Children(const char* id) {
  ElementInfo* records = nullptr;
  int count = -7;
  if (GetElements(&id, &records, &count) != 0) {
    return {"-1", count == -7 ? "untouched" : std::to_string(count)};
  }
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.emplace_back(records[i].id);
  if (records != nullptr) ReleaseElementArray(&records, count);
  return ids;
}

// The same answers through the library: with the index, built at the first query and again
// after a reload, also when the heap has nothing to give, since the index comes from the room
// left in the load's arena (the records cannot be had then, but the count tells which element
// was found).
TEST(ElementIndexQueries, LoadedDescriptionsAndReloads) {
  test::TempDir dir;
  const std::string first = dir.Write("first.xml", R"(<root>
  <dir uuid="empty" type="VIRT"/>
  <dir uuid="twin" type="CF"><file uuid="inner" type="CF"/></dir>
  <dir uuid="locked" type="CF" attr="system"><file uuid="seen" type="CF"/></dir>
  <container uuid="box" type="VIRT">
    <dir uuid="deep" type="CF"><file uuid="x" type="CF"/><file uuid="x2" type="CF"/></dir>
  </container>
  <dir uuid="twin" type="CF"><file uuid="other" type="CF"/></dir>
</root>)");
  const std::string second = dir.Write("second.xml", R"(<root>
  <dir uuid="twin" type="CF"><file uuid="renewed" type="CF"/></dir>
  <dir uuid="DEEP" type="CF"><file uuid="y" type="CF"/></dir>
</root>)");
  using Ids = std::vector<std::string>;
  const Ids unknown = {"-1", "untouched"};
  const struct Case {
    const char* id;
    Ids first;
    Ids firstWithoutMemory;
    Ids second;
  } cases[] = {
      {"{empty}", {}, {}, unknown},
      {"{twin}", {"{inner}"}, {"-1", "1"}, {"{renewed}"}},
      {"{locked}", {"{seen}"}, {"-1", "1"}, unknown},  // hidden itself, found all the same
      {"{deep}", {"{x}", "{x2}"}, {"-1", "2"}, unknown},
      {"{DEEP}", unknown, unknown, {"{y}"}},
      {"deep", unknown, unknown, unknown},
      {"{box}", {"{deep}"}, {"-1", "1"}, unknown},
      {"{KvDirUp}", unknown, unknown, unknown},
      {"{root}", unknown, unknown, unknown},
      {"{x}", {}, {}, unknown},
  };
  for (const bool withMemory : {true, false}) {
    SetAccLvl(3);
    ASSERT_EQ(LoadXML(first.c_str(), nullptr), 1);
    for (const Case& c : cases) {
      if (!withMemory) memory_faults::FailAfter(0);
      const Ids got = Children(c.id);
      memory_faults::Disable();
      EXPECT_EQ(got, withMemory ? c.first : c.firstWithoutMemory) << c.id;
    }
    EXPECT_NE(State().elementIndex, nullptr);
    // A tree changed behind the index's back gets a new one.
    FsTree& tree = *State().elements;
    FsFile* late = NewElement<FsFile>(tree, SharedString("CF"));
    ASSERT_NE(late, nullptr);
    ASSERT_TRUE(late->SetId("late"));
    EXPECT_EQ(tree.GoRoot(), kTreeOk);
    ASSERT_EQ(JoinTree(tree, late), kTreeOk);
    EXPECT_EQ(Children("{late}"), Ids{});
    ASSERT_EQ(LoadXML(second.c_str(), nullptr), 1);
    EXPECT_EQ(State().elementIndex, nullptr);
    for (const Case& c : cases) EXPECT_EQ(Children(c.id), c.second) << c.id;
    UnLoad();
    EXPECT_EQ(State().elementIndex, nullptr);
  }
}

}  // namespace
}  // namespace cncfs
