// Filesystem elements: the flags each kind and type word sets, paths, levels and up-directories.
#include "FsElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FsTree.h"
#include "Memory.h"
#include "ResultCode.h"

namespace cncfs {
namespace {

TEST(FsElement, FlagsByKindAndTypeWord) {
  const struct Case {
    const char* kind;
    const char* type;
    uint32_t flags;
  } cases[] = {
      {"dir", "NCK", FlagDirectory | FlagNck},
      {"dir", "USB", FlagDirectory | FlagUsb | FlagCf},
      {"dir", "usb", FlagDirectory},
      {"dir", "CF", FlagDirectory | FlagCf},
      {"dir", "RS232", FlagDirectory | FlagRs232},
      {"dir", "DPX", FlagDirectory | FlagDpx},
      {"dir", "PLC", FlagDirectory | FlagPlc},
      {"dir", "NCK ", FlagDirectory},
      {"dir", "", FlagDirectory},
      {"dir", "VIRT", FlagDirectory},
      {"dir", "ROOT", FlagDirectory | FlagRoot | FlagValid},
      {"container", "CF", FlagContainer | FlagDirectory | FlagCf},
      {"container", "ROOT", FlagContainer | FlagDirectory | FlagRoot | FlagValid},
      {"file", "NCK", FlagFile | FlagNck},
      {"file", "ROOT", FlagFile},
      {"up", "", FlagUpDirectory | FlagDirectory | FlagValid},
  };
  for (const Case& c : cases) {
    std::unique_ptr<FsElement> element;
    const std::string kind = c.kind;
    if (kind == "dir") element = std::make_unique<FsDirectory>(c.type);
    if (kind == "container") element = std::make_unique<FsContainer>(c.type);
    if (kind == "file") element = std::make_unique<FsFile>(c.type);
    if (kind == "up") element = std::make_unique<FsUpDirectory>(c.type);
    EXPECT_EQ(element->Flags(), c.flags) << c.kind << " " << c.type;
    EXPECT_EQ(element->IsDirectory(), kind != "file") << c.kind;
    EXPECT_EQ(element->IsFile(), kind == "file") << c.kind;
    EXPECT_EQ(element->GetAccessLevel(), kDefaultAccessLevel);
    EXPECT_STREQ(element->GetType().CStr(), "");  // the constructor does not store the word
  }
  FsUpDirectory up("");
  EXPECT_STREQ(up.GetId().CStr(), "{KvDirUp}");
}

TEST(FsElement, Setters) {
  FsDirectory root("ROOT");
  static_cast<void>(root.SetId("root"));
  EXPECT_STREQ(root.GetId().CStr(), "{root}");
  static_cast<void>(root.SetId(""));
  EXPECT_STREQ(root.GetId().CStr(), "{}");
  root.SetType("NCK");
  EXPECT_STREQ(root.GetType().CStr(), "NCK");
  EXPECT_EQ(root.Flags(), FlagDirectory | FlagRoot | FlagValid);  // SetType sets no device flag

  root.SetAccessLevel(0x10002);
  EXPECT_EQ(root.GetAccessLevel(), 2);
  root.SetAccessLevel(-1);
  EXPECT_EQ(root.GetAccessLevel(), 0xFFFF);

  root.SetPath("zero", kPathSlot);
  root.SetPath("four", kDefPathSlot);
  root.SetPath("ignored", 5);
  EXPECT_FALSE(root.HasPath(kSpecialPathSlot));
  EXPECT_STREQ(root.GetPath(kSpecialPathSlot).CStr(), "zero");
  EXPECT_TRUE(root.HasPath(kDefPathSlot));
  EXPECT_STREQ(root.GetPath(kDefPathSlot).CStr(), "four");
  EXPECT_FALSE(root.HasPath(-1));
  root.AddFlags(0x8000);
  EXPECT_EQ(root.Flags() & 0x8000, 0x8000u);
}

TEST(FsTree, AddUpDirectory) {
  FsTree tree;
  EXPECT_EQ(AddUpDirectory(tree), kCannotOpen);
  FsDirectory root("ROOT");
  FsFile file("NCK");
  tree.AddSibling(&root);
  tree.AddChild(&file);
  EXPECT_EQ(AddUpDirectory(tree), kOk);
  EXPECT_EQ(tree.Count(), 3u);
  EXPECT_EQ(tree.GetCursor()->GetValue(), &root);  // the cursor does not move
  const FsElement* up = tree.GetCursor()->FirstChild()->NextSibling()->GetValue();
  EXPECT_STREQ(up->GetId().CStr(), kUpDirectoryId);

  tree.GoFirstChild();  // the file
  EXPECT_EQ(AddUpDirectory(tree), kCannotOpen);
  EXPECT_EQ(tree.Count(), 3u);
  delete up;
}

TEST(FsTree, DestroyElementsFreesEveryElement) {
  FsTree tree;
  tree.AddSibling(new FsDirectory("ROOT"));
  for (int i = 0; i < 3; ++i) static_cast<void>(AddUpDirectory(tree));
  tree.AddChild(new FsFile("NCK"));
  DestroyElements(tree);  // the sanitizer build reports any element left behind
  EXPECT_EQ(tree.Count(), 0u);
}

// A tree in an arena: its elements come from the arena with their texts settled there, and go
// with it; one that does not join the tree is destroyed by DiscardElement, and one whose texts
// cannot be settled does not join. Nothing of the heap is left behind.
TEST(FsTree, ElementsInAnArena) {
  const long live = memory_faults::LiveBlocks();
  {
    LoadArena arena;
    FsTree tree;
    ASSERT_TRUE(tree.UseArena(&arena));
    FsDirectory* root = NewElement<FsDirectory>(tree, SharedString("ROOT"));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(tree.AddSibling(root), kTreeOk);
    FsFile* file = NewElement<FsFile>(tree, SharedString("NCK"));
    ASSERT_TRUE(file->SetId("f"));
    file->SetType("NCK");
    file->SetPath("n:\\MPF", kPathSlot);
    ASSERT_EQ(JoinTree(tree, file), kTreeOk);
    EXPECT_TRUE(file->Id().IsSettled());
    EXPECT_TRUE(file->GetPath(kPathSlot).IsSettled());
    EXPECT_TRUE(file->GetType().IsSettled());
    EXPECT_STREQ(file->Id().CStr(), "{f}");
    ASSERT_EQ(AddUpDirectory(tree), kOk);
    FsFile* dropped = NewElement<FsFile>(tree, SharedString("CF"));
    dropped->SetType("a type of the heap");
    DiscardElement(tree, dropped);
    FsFile* unsettled = NewElement<FsFile>(tree, SharedString("CF"));
    unsettled->SetType(std::string(40000, 't').c_str());  // needs a chunk of its own
    memory_faults::FailAfter(0);
    EXPECT_EQ(JoinTree(tree, unsettled), kTreeNoMemory);
    memory_faults::Disable();
    DiscardElement(tree, unsettled);
    EXPECT_EQ(tree.Count(), 3u);
    DestroyElements(tree);
    EXPECT_EQ(tree.Count(), 0u);
  }
  EXPECT_EQ(memory_faults::LiveBlocks(), live);
}

}  // namespace
}  // namespace cncfs
