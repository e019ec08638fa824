// The listing and the lookup on element trees built directly: the edge cases of both passes,
// logical paths and the search order.
#include "ElementListing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AllocationSweep.h"
#include "DriveMap.h"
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
    EXPECT_EQ(FillElementInfos(&tree_, records.data(), n, &index), n == 0 ? kNotLoaded : 0);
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
  EXPECT_EQ(FillElementInfos(nullptr, &record, 1, &index), kNotLoaded);
  EXPECT_EQ(FillElementInfos(&tree_, nullptr, 1, &index), kNotLoaded);
  EXPECT_EQ(FillElementInfos(&tree_, &record, 0, &index), kNotLoaded);
  EXPECT_EQ(FillElementInfos(&none, &record, 1, &index), 0);
  EXPECT_EQ(index, 0u);
  SharedString path;
  EXPECT_EQ(BuildLogicalPath(nullptr, &path), kNotLoaded);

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

// A logical path is had whole or not at all: when memory for its text, or for the stack of the
// levels of an element deeper than the quick way collects, runs out, the result says so.
TEST_F(ElementListingTest, ALogicalPathIsWholeOrFails) {
  FsTree::Node* node = root_;
  std::string expected;
  for (int level = 0; level < 70; ++level) {
    const std::string name = "d" + std::to_string(level);
    node = Add(node, new FsDirectory(""), name.c_str());
    EXPECT_TRUE(textIds_.Insert(("{" + name + "}").c_str(), ("T" + std::to_string(level)).c_str()));
    expected += "/T" + std::to_string(level);
    if (level != 2 && level != 69) continue;
    test::AllocationSweep sweep;
    while (sweep.Next()) {
      EXPECT_EQ(tree_.SetCursor(node), kTreeOk);
      SharedString path;
      sweep.Arm();
      const int32_t result = BuildLogicalPath(&tree_, &path);
      const bool failed = sweep.Disarm();
      if (result == 0) {
        EXPECT_EQ(path.CStr(), expected) << level << " " << sweep.Run();
      } else {
        EXPECT_TRUE(failed) << level << " " << sweep.Run();
        EXPECT_EQ(result, kOutOfMemory) << level << " " << sweep.Run();
      }
      EXPECT_EQ(tree_.GetCursor(), node) << sweep.Run();
    }
    EXPECT_TRUE(sweep.Completed());
    EXPECT_GT(sweep.FailedRuns(), 0) << level;
  }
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
// element's own, then those of its ancestors, upwards, each once. The map holds 15 entries first,
// so that adding the ancestors' ids moves its entries (room grows 16, 32, ...) after the
// element's own was added, or 40, so that it is searched through its hash index; the last
// record's id is one an earlier record's ancestors added.
TEST_F(ElementListingTest, IdsWithoutTextIdsAreAddedInPathOrder) {
  for (const uint32_t held : {15u, 40u}) {
    textIds_.Clear();
    for (uint32_t i = 0; i < held; ++i) {
      EXPECT_TRUE(textIds_.Insert(("{other" + std::to_string(i) + "}").c_str(), "x"));
    }
    const std::string n = std::to_string(held);
    FsTree::Node* fresh = Add(root_, new FsDirectory(""), ("fresh" + n).c_str());
    FsTree::Node* inner = Add(fresh, new FsDirectory(""), ("inner" + n).c_str());
    Add(inner, new FsFile(""), ("a" + n).c_str());
    Add(inner, new FsFile(""), ("b" + n).c_str());
    Add(inner, new FsFile(""), ("fresh" + n).c_str());
    const uint32_t before = textIds_.Count();
    ASSERT_EQ(before, held);
    EXPECT_EQ(tree_.SetCursor(inner), kTreeOk);
    EXPECT_EQ(tree_.GoFirstChild(), kTreeOk);
    ElementInfo records[3] = {};
    for (ElementInfo& record : records) static_cast<void>(InitElementInfo(&record));
    uint32_t index = 0;
    ASSERT_EQ(FillElementInfos(&tree_, records, 3, &index), 0);
    ASSERT_EQ(index, 3u);
    for (const ElementInfo& record : records) {
      EXPECT_STREQ(record.logicalPath, "///") << held;
      EXPECT_STREQ(record.textId, "") << held;
    }
    for (ElementInfo& record : records) FreeElementInfo(&record);
    std::vector<std::string> added;
    for (uint32_t i = before; i < textIds_.Count(); ++i)
      added.emplace_back(textIds_.KeyAt(i)->CStr());
    EXPECT_EQ(added, (std::vector<std::string>{"{a" + n + "}", "{inner" + n + "}",
                                               "{fresh" + n + "}", "{b" + n + "}"}));
  }
}

// Each record's path and name are what TranslatePath makes of the element's path and special
// path: the drive key found in any letter case, backslashes in the drive's path and in the rest,
// keys of one and of no character, keys the map lacks, the NC drive's renamed directories, icon
// paths, more drive keys in one list than are remembered, and translations longer than the
// record, whose name still comes from after their last slash, or longer than any buffer.
TEST_F(ElementListingTest, RecordPathsAreTheTranslatedPaths) {
  const char* const rows[][2] = {
      {"y:", "\\tmp\\smb"}, {"g:", "/card/sda1/"}, {"n:", "/nckfs"},
      {"e:", ""},           {"q", "/one"},         {"a:", "/a"},
      {"b:", "/b"},         {"c:", "C:\\c"},       {"uuid9", "y:\\icon\\i.bmp"}};
  for (const auto& row : rows) ASSERT_TRUE(drives_.Insert(row[0], row[1]));
  const std::string deep = "Y:\\" + std::string(270, 'd') + "\\after.txt";
  const std::string huge = "G:\\" + std::string(1030, 'h') + "\\end";
  const std::string edge = "G:" + std::string(1024 - 12, 'e');  // 1023 bytes translated
  const struct Case {
    std::string path;
    std::string special;
  } cases[] = {
      {"Y:\\parts\\p.txt", ""},
      {"y:/x\\y/", ""},
      {"G:\\a", ""},
      {"g:", ""},
      {"Y", ""},
      {"q", ""},
      {"Q:\\x", ""},
      {"N:\\MPF\\CMA.txt", ""},
      {"n:\\x", ""},
      {"E:\\e", ""},
      {"A:\\1", "B:\\2"},
      {"C:\\3", "$ICO\\x"},
      {"/plain/p", "$LNG"},
      {"$ICOx", ""},
      {"$HMI$\\oem\\f", ""},
      {"a:b", "noslash"},
      {deep, ""},
      {"", deep},
      {huge, ""},
      {edge, ""},
      {edge + "e", ""},
      {"\\\\\\", "y:\\\\"},
  };
  std::vector<FsTree::Node*> nodes;
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto* file = new FsFile("");
    file->SetPath(SharedString(cases[i].path.c_str()), kPathSlot);
    file->SetPath(SharedString(cases[i].special.c_str()), kSpecialPathSlot);
    nodes.push_back(Add(root_, file, i == 11 ? "uuid9" : ("e" + std::to_string(i)).c_str()));
  }
  std::vector<ElementInfo> records(std::size(cases));
  for (ElementInfo& record : records) static_cast<void>(InitElementInfo(&record));
  EXPECT_EQ(tree_.SetCursor(nodes[0]), kTreeOk);
  uint32_t index = 0;
  ASSERT_EQ(FillElementInfos(&tree_, records.data(), static_cast<uint32_t>(records.size()), &index),
            0);
  ASSERT_EQ(index, records.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const FsElement& element = *nodes[i]->GetValue();
    std::string path;
    std::string name;
    for (const int slot : {kPathSlot, kSpecialPathSlot}) {
      if (!element.HasPath(slot)) continue;
      SharedString translated = element.GetPath(slot);
      ASSERT_TRUE(TranslatePath(&drives_, element.GetId(), translated));
      const std::string text = translated.CStr();
      path = text.substr(0, kPathBufferSize - 1);
      const size_t slash = text.rfind('/');
      if (slash != std::string::npos) {
        name = text.substr(slash + 1, kNameBufferSize - 1);
      } else if (slot == kSpecialPathSlot) {
        name = text.substr(0, kNameBufferSize - 1);
      }
    }
    EXPECT_EQ(records[i].path, path) << i;
    EXPECT_EQ(records[i].name, name) << i;
  }
  EXPECT_STREQ(records[0].path, "/tmp/smb/parts/p.txt");
  EXPECT_STREQ(records[16].name, "after.txt");
  for (ElementInfo& record : records) FreeElementInfo(&record);
}

// The fill pass over a list longer than the elements it takes at a time, with hidden and
// up-directory elements between the listed ones and a repeated id without text id: each capacity
// gets the first listed elements in order with their text ids, the repeated id is added to the
// map once, and the cursor ends on the node after the last record written, or on the last
// sibling when the list ends first.
TEST_F(ElementListingTest, FillPassOverLongListsStopsWhereTheRecordsEnd) {
  std::vector<FsTree::Node*> nodes;
  std::vector<std::string> listed;
  for (int i = 0; i < 45; ++i) {
    const std::string name = i % 7 == 3    ? "KvDirUp"
                             : i % 11 == 5 ? "twin"
                                           : "s" + std::to_string(i);
    const int level = i % 3 == 1 ? 2 : 7;  // hidden at level 3
    nodes.push_back(Add(root_, new FsFile(""), name.c_str(), level));
    if (i % 2 == 0 && name[0] == 's') {
      EXPECT_TRUE(textIds_.Insert(("{" + name + "}").c_str(), ("T" + name).c_str()));
    }
    if (level == 7 && name != "KvDirUp") listed.push_back("{" + name + "}");
  }
  for (const uint32_t capacity :
       {1u, 15u, 16u, 17u, 29u, static_cast<uint32_t>(listed.size()), 100u}) {
    const uint32_t n = std::min<uint32_t>(capacity, static_cast<uint32_t>(listed.size()));
    std::vector<ElementInfo> records(capacity);
    for (ElementInfo& record : records) static_cast<void>(InitElementInfo(&record));
    EXPECT_EQ(tree_.SetCursor(nodes[20]), kTreeOk);
    uint32_t index = 0;
    const uint32_t before = textIds_.Count();
    ASSERT_EQ(FillElementInfos(&tree_, records.data(), capacity, &index), 0);
    ASSERT_EQ(index, n);
    FsTree::Node* expectedCursor = nodes.back();
    uint32_t seen = 0;
    for (FsTree::Node* node : nodes) {
      if (IsListed(*node->GetValue()) && ++seen == capacity) {
        expectedCursor = node->NextSibling() != nullptr ? node->NextSibling() : node;
        break;
      }
    }
    EXPECT_EQ(tree_.GetCursor(), expectedCursor) << capacity;
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_EQ(records[i].id, listed[i]) << capacity;
      EXPECT_EQ(records[i].textId,
                std::string(textIds_.Find(SharedString(listed[i].c_str())).CStr()));
    }
    // Ids without text id are added once each, however often they come.
    EXPECT_LE(textIds_.Count() - before, n);
    for (ElementInfo& record : records) FreeElementInfo(&record);
  }
  uint32_t twins = 0;
  for (uint32_t i = 0; i < textIds_.Count(); ++i)
    twins += textIds_.KeyAt(i)->Compare("{twin}", 0) == 0;
  EXPECT_EQ(twins, 1u);
  EXPECT_STREQ(textIds_.Find(SharedString("{s0}")).CStr(), "Ts0");
}

}  // namespace
}  // namespace cncfs
