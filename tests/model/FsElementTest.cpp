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

// The type word is matched whole and by case: "usb" and "NCK " with its trailing blank set no
// device flag. "USB" sets FlagCf beside FlagUsb, while "ROOT" adds FlagRoot and FlagValid to
// directories and containers but nothing to a file.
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
    // Held as a std::string so that the comparisons below compare text, not the addresses of
    // literals.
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
  EXPECT_EQ(tree.AddSibling(&root), kTreeOk);
  EXPECT_EQ(tree.AddChild(&file), kTreeOk);
  EXPECT_EQ(AddUpDirectory(tree), kOk);
  EXPECT_EQ(tree.Count(), 3u);
  EXPECT_EQ(tree.GetCursor()->GetValue(), &root);  // the cursor does not move
  const FsElement* up = tree.GetCursor()->FirstChild()->NextSibling()->GetValue();
  EXPECT_STREQ(up->GetId().CStr(), kUpDirectoryId);

  EXPECT_EQ(tree.GoFirstChild(), kTreeOk);  // the file
  EXPECT_EQ(AddUpDirectory(tree), kCannotOpen);
  EXPECT_EQ(tree.Count(), 3u);
  delete up;
}

TEST(FsTree, DestroyElementsFreesEveryElement) {
  FsTree tree;
  EXPECT_EQ(tree.AddSibling(new FsDirectory("ROOT")), kTreeOk);
  for (int i = 0; i < 3; ++i) static_cast<void>(AddUpDirectory(tree));
  EXPECT_EQ(tree.AddChild(new FsFile("NCK")), kTreeOk);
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

// The texts few elements set (path slots 1 to 4, extension, recycle) live apart from the element:
// they read the same before and after it settles, whether or not they were ever set, and a failed
// settling or a discarded element leaves nothing of the heap behind.
TEST(FsTree, RarelySetTextsSettleWithTheElement) {
  const long live = memory_faults::LiveBlocks();
  {
    LoadArena arena;
    FsTree tree;
    ASSERT_TRUE(tree.UseArena(&arena));
    ASSERT_EQ(tree.AddSibling(NewElement<FsDirectory>(tree, SharedString("ROOT"))), kTreeOk);
    FsFile* plain = NewElement<FsFile>(tree, SharedString("NCK"));
    plain->SetPath("p", kPathSlot);
    plain->SetRecycle(SharedString());
    ASSERT_EQ(JoinTree(tree, plain), kTreeOk);
    FsFile* file = NewElement<FsFile>(tree, SharedString("NCK"));
    file->SetPath("zero", kPathSlot);
    file->SetPath("three", kSpecialPathSlot);
    file->SetPath("three again", kSpecialPathSlot);
    file->SetExtension("mpf");
    file->SetRecycle("true");
    ASSERT_EQ(JoinTree(tree, file), kTreeOk);
    for (const FsElement* element :
         {static_cast<FsElement*>(plain), static_cast<FsElement*>(file)}) {
      for (int slot = kInputPathSlot; slot < kPathSlots; ++slot) {
        const bool set = element == file && slot == kSpecialPathSlot;
        EXPECT_EQ(element->HasPath(slot), set) << slot;
        EXPECT_STREQ(element->GetPath(slot).CStr(), set               ? "three again"
                                                    : element == file ? "zero"
                                                                      : "p");
        EXPECT_TRUE(element->GetPath(slot).IsSettled());
      }
    }
    // Memory for the side block in the arena runs out: the element does not join.
    FsFile* unsettled = NewElement<FsFile>(tree, SharedString("CF"));
    unsettled->SetPath("out", kOutputPathSlot);
    unsettled->SetType(std::string(40000, 't').c_str());  // needs a chunk of its own
    memory_faults::FailAfter(0);
    EXPECT_EQ(JoinTree(tree, unsettled), kTreeNoMemory);
    memory_faults::Disable();
    DiscardElement(tree, unsettled);
    // Memory for the side block itself runs out: the text is not kept, and Store says so.
    FsFile* refused = NewElement<FsFile>(tree, SharedString("CF"));
    const SharedString extension("ext");
    memory_faults::FailAfter(0);
    EXPECT_FALSE(refused->StoreExtension(extension));
    memory_faults::Disable();
    EXPECT_TRUE(refused->StorePath("in", kInputPathSlot));
    EXPECT_STREQ(refused->GetPath(kInputPathSlot).CStr(), "in");
    DiscardElement(tree, refused);
    DestroyElements(tree);
  }
  EXPECT_EQ(memory_faults::LiveBlocks(), live);
}

// The directories of an arena tree share one up-directory element; those of a heap tree, whose
// elements are destroyed one by one, get one each.
TEST(FsTree, UpDirectoryElementSharedInAnArena) {
  for (const bool inArena : {true, false}) {
    LoadArena arena;
    FsTree tree;
    if (inArena) {
      ASSERT_TRUE(tree.UseArena(&arena));
    }
    ASSERT_EQ(tree.AddSibling(NewElement<FsDirectory>(tree, SharedString("ROOT"))), kTreeOk);
    const SharedString id(kUpDirectoryId);
    FsElement* shared = nullptr;
    FsTree::Node* directories[2] = {};
    for (FsTree::Node*& directory : directories) {
      ASSERT_EQ(JoinTree(tree, NewElement<FsDirectory>(tree, SharedString("NCK"))), kTreeOk);
      directory = tree.GetCursor()->LastChild();
      ASSERT_EQ(AddUpDirectory(tree, directory, &id, &shared), kOk);
    }
    const FsElement* first = directories[0]->FirstChild()->GetValue();
    const FsElement* second = directories[1]->FirstChild()->GetValue();
    EXPECT_STREQ(first->Id().CStr(), kUpDirectoryId);
    EXPECT_EQ(first->Flags(), FlagUpDirectory | FlagDirectory | FlagValid);
    EXPECT_EQ(first == second, inArena);
    EXPECT_EQ(shared == first, inArena);
    DestroyElements(tree);
  }
}

}  // namespace
}  // namespace cncfs
