// The listing and the lookup on element trees built directly: the edge cases of both passes,
// logical paths and the search order.
#include "ElementListing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ElementInfo.h"
#include "ElementLookup.h"
#include "ElementTrees.h"
#include "LibraryState.h"

namespace cncfs {
namespace {

class ElementListingTest : public ::testing::Test {
 protected:
  ElementListingTest() {
    State().elements = &tree_;
    State().textIdMap = &textIds_;
    State().driveMap = &drives_;
    State().accessLevel = 3;
    root_ = Add(nullptr, new FsDirectory("ROOT"), "root");
  }
  ~ElementListingTest() override {
    State() = LibraryState{nullptr, nullptr, nullptr, 3};
    DestroyElements(tree_);
  }

  // Adds element with id "{name}" below parent (as the root when parent is null).
  FsTree::Node* Add(FsTree::Node* parent, FsElement* element, const char* name, int level = 7) {
    return test::AddElement(tree_, parent, element, name, level);
  }

  // The ids of the records the two passes give for the children of parent.
  std::vector<std::string> List(FsTree::Node* parent, uint32_t capacity = 100) {
    EXPECT_EQ(tree_.SetCursor(parent), kTreeOk);
    if (tree_.GoFirstChild() != kTreeOk) return {};
    FsTree::Node* first = tree_.GetCursor();
    uint32_t count = 0;
    EXPECT_TRUE(CountVisibleChildren(&tree_, &count));
    const uint32_t n = count < capacity ? count : capacity;
    std::vector<ElementInfo> records(n == 0 ? 1 : n);
    for (ElementInfo& record : records) static_cast<void>(InitElementInfo(&record));
    EXPECT_EQ(tree_.SetCursor(first), kTreeOk);
    uint32_t index = 0;
    EXPECT_EQ(FillElementInfos(&tree_, records.data(), n, &index), n == 0 ? -1 : 0);
    EXPECT_EQ(index, n);
    std::vector<std::string> ids;
    for (uint32_t i = 0; i < n; ++i) ids.emplace_back(records[i].id);
    for (ElementInfo& record : records) FreeElementInfo(&record);
    return ids;
  }

  FsTree tree_;
  StringMap textIds_;
  StringMap drives_;
  FsTree::Node* root_;
};

TEST_F(ElementListingTest, PassesListVisibleElementsInOrder) {
  FsTree::Node* empty = Add(root_, new FsDirectory("VIRT"), "empty");
  Add(root_, new FsFile("NCK"), "user", 3);
  Add(root_, new FsFile("NCK"), "oem", 2);
  Add(root_, new FsFile("NCK"), "none");
  EXPECT_EQ(List(empty), std::vector<std::string>{});  // the up-directory alone lists nothing
  EXPECT_EQ(List(root_), (std::vector<std::string>{"{empty}", "{user}", "{none}"}));
  EXPECT_EQ(List(root_, 2), (std::vector<std::string>{"{empty}", "{user}"}));
  State().accessLevel = 0;
  EXPECT_EQ(List(root_), (std::vector<std::string>{"{empty}", "{user}", "{oem}", "{none}"}));
}

TEST_F(ElementListingTest, ArgumentsAndCursors) {
  uint32_t count = 0;
  EXPECT_FALSE(CountVisibleChildren(nullptr, &count));
  FsTree none;
  EXPECT_TRUE(CountVisibleChildren(&none, &count));
  EXPECT_EQ(count, 0u);
  ElementInfo record = {};
  uint32_t index = 0;
  EXPECT_EQ(FillElementInfos(nullptr, &record, 1, &index), -1);
  EXPECT_EQ(FillElementInfos(&tree_, nullptr, 1, &index), -1);
  EXPECT_EQ(FillElementInfos(&tree_, &record, 0, &index), -1);
  EXPECT_EQ(FillElementInfos(&none, &record, 1, &index), 0);
  EXPECT_EQ(index, 0u);
  SharedString path;
  EXPECT_EQ(BuildLogicalPath(nullptr, &path), -1);

  // Both passes start from the first sibling wherever the cursor is; the count pass ends on the
  // last one.
  Add(root_, new FsFile(""), "a");
  FsTree::Node* b = Add(root_, new FsFile(""), "b");
  EXPECT_EQ(tree_.SetCursor(b), kTreeOk);
  count = 10;
  static_cast<void>(CountVisibleChildren(&tree_, &count));
  EXPECT_EQ(count, 12u);  // added to what count held
  EXPECT_EQ(tree_.GetCursor(), b);
}

TEST_F(ElementListingTest, LogicalPaths) {
  FsTree::Node* a = Add(root_, new FsDirectory(""), "a");
  FsTree::Node* b = Add(a, new FsDirectory(""), "b");
  FsTree::Node* c = Add(b, new FsFile(""), "c");
  FsTree::Node* plain = Add(root_, new FsFile(""), "plain");
  EXPECT_TRUE(textIds_.Insert("{a}", "A"));
  EXPECT_TRUE(textIds_.Insert("{c}", "C"));
  EXPECT_TRUE(textIds_.Insert("{root}", "never"));
  const struct Case {
    FsTree::Node* node;
    const char* path;
  } cases[] = {{a, "/A"}, {b, "/A/"}, {c, "/A//C"}, {plain, "/"}};
  for (const Case& ca : cases) {
    EXPECT_EQ(tree_.SetCursor(ca.node), kTreeOk);
    SharedString path;
    EXPECT_EQ(BuildLogicalPath(&tree_, &path), 0);
    EXPECT_STREQ(path.CStr(), ca.path);
    EXPECT_EQ(tree_.GetCursor(), ca.node);
  }
  // Each level without a text id gained an empty entry.
  EXPECT_TRUE(textIds_.Contains("{b}"));
  EXPECT_TRUE(textIds_.Contains("{plain}"));
}

TEST_F(ElementListingTest, FindElementByIdInPreOrder) {
  FsTree::Node* first = Add(root_, new FsDirectory(""), "first");  // holds only its up-directory
  FsTree::Node* d1 = Add(root_, new FsDirectory(""), "d1");
  FsTree::Node* d2 = Add(d1, new FsContainer(""), "d2");
  FsTree::Node* deep = Add(d2, new FsDirectory(""), "deep");
  FsTree::Node* twinInside = Add(deep, new FsFile(""), "twin");
  FsTree::Node* hidden = Add(root_, new FsDirectory(""), "hidden", 0);
  Add(root_, new FsFile(""), "twin");
  FsTree::Node* file = Add(root_, new FsFile(""), "file");
  EXPECT_EQ(tree_.SetCursor(file), kTreeOk);
  EXPECT_EQ(tree_.AddChild(new FsFile("")), kTreeOk);  // a child of a file is never searched
  EXPECT_EQ(tree_.GoFirstChild(), kTreeOk);
  static_cast<void>(tree_.GetCursor()->GetValue()->SetId("belowFile"));
  const struct Case {
    const char* id;
    FsTree::Node* found;
  } cases[] = {
      {"{first}", first}, {"{deep}", deep},         {"{twin}", twinInside}, {"{hidden}", hidden},
      {"{d2}", d2},       {"{KvDirUp}", nullptr},   {"{root}", nullptr},    {"{DEEP}", nullptr},
      {"deep", nullptr},  {"{belowFile}", nullptr}, {"", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tree_.GoRoot(), kTreeOk);
    EXPECT_EQ(tree_.GoFirstChild(), kTreeOk);
    EXPECT_EQ(FindElementById(&tree_, c.id), c.found) << c.id;
  }
  EXPECT_EQ(FindElementById(nullptr, "{d1}"), nullptr);
  EXPECT_EQ(tree_.GoRoot(), kTreeOk);
  EXPECT_EQ(tree_.GoFirstChild(), kTreeOk);
  EXPECT_EQ(FindElementById(&tree_, nullptr), nullptr);
}

// Each record gets the logical path BuildLogicalPath gives its element, cut to the record's
// buffer, and its element's text id, at every depth: above and below the levels taken in one go,
// with long and missing text ids, hidden siblings, and ROOT itself listed.
TEST_F(ElementListingTest, RecordsTakeTheLogicalPathsOfTheirElements) {
  const std::string longText(100, 'L');
  EXPECT_TRUE(textIds_.Insert("{root}", "R"));
  std::vector<FsTree::Node*> directories = {root_};
  for (int level = 0; level < 70; ++level) {
    const std::string name = "d" + std::to_string(level);
    FsTree::Node* dir = Add(directories.back(), new FsDirectory(""), name.c_str());
    if (level % 3 == 0) {
      EXPECT_TRUE(textIds_.Insert(("{" + name + "}").c_str(), ("T" + name).c_str()));
    }
    if (level % 3 == 2) {
      EXPECT_TRUE(textIds_.Insert(("{" + name + "}").c_str(), longText.c_str()));
    }
    for (int i = 0; i < 3; ++i) {
      const std::string file = "f" + std::to_string(level) + "_" + std::to_string(i);
      Add(directories.back(), new FsFile(""), file.c_str(), i == 1 ? 0 : 7);
      if (i != 2) {
        EXPECT_TRUE(textIds_.Insert(("{" + file + "}").c_str(), ("F" + file).c_str()));
      }
    }
    directories.push_back(dir);
  }
  struct Expected {
    std::string id;
    std::string textId;
    std::string logicalPath;
  };
  for (FsTree::Node* dir : directories) {
    for (const bool rootItself : {false, true}) {
      if (rootItself && dir != root_) continue;
      // The records FillElementInfos writes for the children of dir (ROOT's own list for
      // rootItself), and what BuildLogicalPath and the map say of each listed element.
      EXPECT_EQ(tree_.SetCursor(dir), kTreeOk);
      if (!rootItself) {
        ASSERT_EQ(tree_.GoFirstChild(), kTreeOk);
      }
      FsTree::Node* first = tree_.GetCursor();
      std::vector<ElementInfo> records(8);
      for (ElementInfo& record : records) static_cast<void>(InitElementInfo(&record));
      uint32_t index = 0;
      ASSERT_EQ(FillElementInfos(&tree_, records.data(), 8, &index), 0);
      std::vector<Expected> expected;
      for (FsTree::Node* node = first; node != nullptr; node = node->NextSibling()) {
        if (!IsListed(*node->GetValue())) continue;
        EXPECT_EQ(tree_.SetCursor(node), kTreeOk);
        SharedString path;
        static_cast<void>(BuildLogicalPath(&tree_, &path));
        const SharedString id = node->GetValue()->GetId();
        expected.push_back({id.CStr(), textIds_.Find(id).CStr(),
                            std::string(path.CStr()).substr(0, kLogicalPathBufferSize - 1)});
      }
      ASSERT_EQ(index, expected.size());
      for (uint32_t i = 0; i < index; ++i) {
        EXPECT_EQ(records[i].id, expected[i].id);
        EXPECT_EQ(records[i].textId, expected[i].textId) << expected[i].id;
        EXPECT_EQ(records[i].logicalPath, expected[i].logicalPath) << expected[i].id;
      }
      for (ElementInfo& record : records) FreeElementInfo(&record);
    }
  }
  EXPECT_STREQ(textIds_.Find("{f69_0}").CStr(), "Ff69_0");
}

// Ids without text ids are added as BuildLogicalPath for each record would add them: the
// element's own, then those of its ancestors, upwards. The map holds 15 entries first, so that
// adding the ancestors' ids moves its entries (room grows 16, 32, ...) after the element's own
// was added.
TEST_F(ElementListingTest, IdsWithoutTextIdsAreAddedInPathOrder) {
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(textIds_.Insert(("{other" + std::to_string(i) + "}").c_str(), "x"));
  }
  FsTree::Node* fresh = Add(root_, new FsDirectory(""), "fresh");
  FsTree::Node* inner = Add(fresh, new FsDirectory(""), "inner");
  Add(inner, new FsFile(""), "a");
  Add(inner, new FsFile(""), "b");
  const uint32_t before = textIds_.Count();
  ASSERT_EQ(before, 15u);
  EXPECT_EQ(tree_.SetCursor(inner), kTreeOk);
  EXPECT_EQ(tree_.GoFirstChild(), kTreeOk);
  ElementInfo records[2] = {};
  for (ElementInfo& record : records) static_cast<void>(InitElementInfo(&record));
  uint32_t index = 0;
  ASSERT_EQ(FillElementInfos(&tree_, records, 2, &index), 0);
  ASSERT_EQ(index, 2u);
  EXPECT_STREQ(records[0].logicalPath, "///");
  EXPECT_STREQ(records[1].logicalPath, "///");
  EXPECT_STREQ(records[0].textId, "");
  for (ElementInfo& record : records) FreeElementInfo(&record);
  std::vector<std::string> added;
  for (uint32_t i = before; i < textIds_.Count(); ++i)
    added.emplace_back(textIds_.KeyAt(i)->CStr());
  EXPECT_EQ(added, (std::vector<std::string>{"{a}", "{inner}", "{fresh}", "{b}"}));
}

}  // namespace
}  // namespace cncfs
