// The tree container: cursor navigation and editing with their result codes, pre-order, the
// stream form, copying, and trees a million levels deep.
#include "Tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoadArena.h"
#include "Memory.h"
#include "SharedString.h"
#include "StreamBytes.h"
#include "TreeShape.h"

namespace cncfs {
namespace {

using test::StreamOf;
using test::StringRecord;
using test::U32;
using test::Written;
using TextTree = Tree<SharedString>;
using TextNode = TreeNode<SharedString>;

// The tree as text, e.g. "root(A(A1,A2),B)".
std::string Shape(const TextTree& tree) {
  return test::TreeShape(tree, [](const SharedString& value) { return value.CStr(); });
}

// An empty tree reads as "(none)", so the deletion cases can compare the cursor as text even after
// the root itself is gone.
std::string At(const TextTree& tree) {
  return tree.GetCursor() ? tree.GetCursor()->GetValue().CStr() : "(none)";
}

// The string lives only for this call while the node outlives it, so the tree must keep its own
// value rather than the pointer it is given.
int32_t AddChild(TextTree& tree, const char* text) {
  const SharedString value(text);
  return tree.AddChild(&value);
}

int32_t AddSibling(TextTree& tree, const char* text) {
  const SharedString value(text);
  return tree.AddSibling(&value);
}

// root with children A (children A1, A2) and B; the cursor on the root.
void BuildSample(TextTree& tree) {
  // On an empty tree AddSibling makes the root and puts the cursor on it. AddChild then leaves the
  // cursor there, which is why both A and B end up below the root.
  AddSibling(tree, "root");
  AddChild(tree, "A");
  AddChild(tree, "B");
  // Steps down to A so that the next two additions become its children.
  EXPECT_EQ(tree.GoFirstChild(), kTreeOk);
  AddChild(tree, "A1");
  AddChild(tree, "A2");
  EXPECT_EQ(tree.GoRoot(), kTreeOk);
}

// Moves the cursor to the node with the given text.
void GoTo(TextTree& tree, const char* text) {
  // The search runs forward only, so it starts again from the root and stops at the first match in
  // pre-order. If the text is absent, NextPreOrder fails at the last node and the assertion ends
  // the loop. A fatal assertion leaves only this helper, so the calling test carries on.
  ASSERT_EQ(tree.GoRoot(), kTreeOk);
  while (At(tree) != text) ASSERT_EQ(tree.NextPreOrder(), kTreeOk) << text;
}

TEST(Tree, AddingAtTheCursor) {
  TextTree tree;
  const SharedString value("v");
  // The argument is checked before the cursor: the tree is empty here, yet null gives
  // kTreeBadArgument and not kTreeNoCursor.
  EXPECT_EQ(tree.AddChild(nullptr), kTreeBadArgument);
  EXPECT_EQ(tree.AddChild(&value), kTreeNoCursor);
  EXPECT_EQ(tree.AddSibling(nullptr), kTreeBadArgument);
  EXPECT_EQ(AddSibling(tree, "root"), kTreeOk);
  EXPECT_EQ(tree.Count(), 1u);
  EXPECT_EQ(At(tree), "root");
  // A root can have no sibling, so with the cursor on the root the addition is refused and the
  // count stays at 1.
  EXPECT_EQ(AddSibling(tree, "second root"), kTreeIsRoot);
  EXPECT_EQ(tree.Count(), 1u);

  EXPECT_EQ(AddChild(tree, "A"), kTreeOk);
  EXPECT_EQ(AddChild(tree, "B"), kTreeOk);
  EXPECT_EQ(At(tree), "root");  // AddChild never moves the cursor
  EXPECT_EQ(tree.GoFirstChild(), kTreeOk);
  EXPECT_EQ(AddSibling(tree, "C"), kTreeOk);  // after the last sibling, and the cursor follows
  EXPECT_EQ(At(tree), "C");
  EXPECT_EQ(Shape(tree), "root(A,B,C)");
  EXPECT_EQ(tree.Count(), 4u);

  // While allocations fail, both kinds of addition must report it and leave the count and the
  // cursor as they were; the checks after Disable confirm that.
  memory_faults::FailAfter(0);
  EXPECT_EQ(AddChild(tree, "D"), kTreeNoMemory);
  EXPECT_EQ(AddSibling(tree, "D"), kTreeNoMemory);
  memory_faults::Disable();
  EXPECT_EQ(tree.Count(), 4u);
  EXPECT_EQ(At(tree), "C");
}

TEST(Tree, Navigation) {
  // Each row gives a start node, a move, its result and where the cursor must stand afterwards. A
  // failed move leaves the cursor in place: from B, the last node in pre-order, NextPreOrder finds
  // nothing further on the way up, returns kTreeIsRoot and stays on B. GoLastSibling on the root
  // succeeds without moving.
  const struct Case {
    const char* from;
    int32_t (TextTree::*move)();
    int32_t result;
    const char* to;
  } cases[] = {
      {"A1", &TextTree::GoRoot, kTreeOk, "root"},
      {"A1", &TextTree::GoParent, kTreeOk, "A"},
      {"root", &TextTree::GoParent, kTreeNoParent, "root"},
      {"A", &TextTree::GoFirstChild, kTreeOk, "A1"},
      {"B", &TextTree::GoFirstChild, kTreeNoChild, "B"},
      {"A1", &TextTree::GoNextSibling, kTreeOk, "A2"},
      {"A2", &TextTree::GoNextSibling, kTreeNoNextSibling, "A2"},
      {"A2", &TextTree::GoFirstSibling, kTreeOk, "A1"},
      {"A1", &TextTree::GoFirstSibling, kTreeOk, "A1"},
      {"A", &TextTree::GoLastSibling, kTreeOk, "B"},
      {"root", &TextTree::GoLastSibling, kTreeOk, "root"},
      {"A", &TextTree::NextPreOrder, kTreeOk, "A1"},
      {"A2", &TextTree::NextPreOrder, kTreeOk, "B"},
      {"B", &TextTree::NextPreOrder, kTreeIsRoot, "B"},
  };
  for (const Case& c : cases) {
    TextTree tree;
    BuildSample(tree);
    GoTo(tree, c.from);
    EXPECT_EQ((tree.*c.move)(), c.result) << c.from << " to " << c.to;
    EXPECT_EQ(At(tree), c.to) << c.from;
  }

  TextTree empty;
  for (auto move :
       {&TextTree::GoRoot, &TextTree::GoParent, &TextTree::GoFirstChild, &TextTree::GoNextSibling,
        &TextTree::GoFirstSibling, &TextTree::GoLastSibling, &TextTree::NextPreOrder}) {
    EXPECT_EQ((empty.*move)(), kTreeNoCursor);
  }
  EXPECT_EQ(empty.HasChildren(), kTreeNoCursor);
  EXPECT_EQ(empty.SetCursor(nullptr), kTreeBadArgument);
  // The value 99 is a marker: calls that fail for want of a cursor must not write to their output.
  uint32_t n = 99;
  EXPECT_EQ(empty.GetDepth(&n, nullptr), kTreeNoCursor);
  EXPECT_EQ(empty.CountSiblings(&n), kTreeNoCursor);
  EXPECT_EQ(n, 99u);
  EXPECT_EQ(TextTree::ParentOf(nullptr), nullptr);
  EXPECT_EQ(TextTree::NextSiblingOf(nullptr), nullptr);
}

TEST(Tree, PreOrderDepthsAndSiblings) {
  TextTree tree;
  BuildSample(tree);
  // The root is recorded here because the loop condition appends a name only after a successful
  // move. Its comma expression yields true, so the result of NextPreOrder alone decides when the
  // walk ends.
  std::vector<std::string> visited{At(tree)};
  std::vector<uint32_t> depths;
  std::vector<uint32_t> siblings;
  do {
    uint32_t depth = 0;
    uint32_t count = 0;
    EXPECT_EQ(tree.GetDepth(&depth, nullptr), kTreeOk);
    EXPECT_EQ(tree.CountSiblings(&count), kTreeOk);
    depths.push_back(depth);
    siblings.push_back(count);
  } while (tree.NextPreOrder() == kTreeOk && (visited.push_back(At(tree)), true));
  EXPECT_EQ(visited, (std::vector<std::string>{"root", "A", "A1", "A2", "B"}));
  EXPECT_EQ(depths, (std::vector<uint32_t>{0, 1, 2, 2, 1}));
  // The count includes the node itself: 1 for the root, 2 for A and B, and 2 for A1 and A2.
  EXPECT_EQ(siblings, (std::vector<uint32_t>{1, 2, 2, 2, 2}));
  EXPECT_EQ(At(tree), "B");

  GoTo(tree, "A");
  EXPECT_EQ(tree.HasChildren(), 1);
  // This pointer is used again after the cursor has moved on, which relies on navigation leaving
  // nodes where they are.
  const TextNode* a = tree.GetCursor();
  GoTo(tree, "A2");
  EXPECT_EQ(tree.HasChildren(), 0);
  EXPECT_EQ(TextTree::ParentOf(tree.GetCursor()), a);
  EXPECT_EQ(TextTree::NextSiblingOf(a)->GetValue().CStr(), std::string("B"));
  uint32_t depth = 0;
  // A node passed in takes the place of the cursor. The cursor is on A2 at depth 2, but the answer
  // is 1, the depth of A. Null, as in the loop above, means the cursor.
  EXPECT_EQ(tree.GetDepth(&depth, a), kTreeOk);
  EXPECT_EQ(depth, 1u);
}

TEST(Tree, DeleteChild) {
  // The index counts from 0, and a negative one acts as 0: both 0 and -5 remove X. An index equal
  // to the number of children, 3 here, is refused and changes nothing.
  const struct Case {
    int32_t index;
    int32_t result;
    const char* shape;
  } cases[] = {
      {0, kTreeOk, "root(A,B)"},  // the second child becomes the first
      {-5, kTreeOk, "root(A,B)"},    {1, kTreeOk, "root(X(X1),B)"},
      {2, kTreeOk, "root(X(X1),A)"}, {3, kTreeBadArgument, "root(X(X1),A,B)"},
  };
  for (const Case& c : cases) {
    TextTree tree;
    AddSibling(tree, "root");
    for (const char* name : {"X", "A", "B"}) AddChild(tree, name);
    EXPECT_EQ(tree.GoFirstChild(), kTreeOk);
    // Gives X a child, so that removing X must take two nodes off the count.
    AddChild(tree, "X1");
    EXPECT_EQ(tree.GoRoot(), kTreeOk);
    EXPECT_EQ(tree.DeleteChild(c.index), c.result) << c.index;
    EXPECT_EQ(Shape(tree), c.shape) << c.index;
    EXPECT_EQ(At(tree), "root");
    uint32_t nodes = 0;
    // Each '(' or ',' in the shape stands before one node other than the root. "root(X(X1),B)" has
    // three of them, so the tree must count 4 nodes.
    for (const char* p = c.shape; *p; ++p) nodes += (*p == '(' || *p == ',');
    EXPECT_EQ(tree.Count(), nodes + 1) << c.index;
  }
}

TEST(Tree, DeleteSiblingMovesTheCursor) {
  // Index -1 removes the node at the cursor, 0 and above pick a sibling by position, and -2 is
  // refused. The cursor goes to a neighbour of the removed node, even if it stood elsewhere: from
  // A, deleting index 2 removes C and leaves the cursor on B. The next sibling is preferred, then
  // the previous one, then the parent; removing the root leaves no cursor.
  const struct Case {
    const char* from;
    int32_t index;
    int32_t result;
    const char* shape;
    const char* cursor;
  } cases[] = {
      {"A", -1, kTreeOk, "root(B,C(C1))", "B"},
      {"B", -1, kTreeOk, "root(A,C(C1))", "C"},
      {"C", -1, kTreeOk, "root(A,B)", "B"},
      {"C1", -1, kTreeOk, "root(A,B,C)", "C"},  // the only child: up to the parent
      {"A", 2, kTreeOk, "root(A,B)", "B"},
      {"C", 0, kTreeOk, "root(B,C(C1))", "B"},
      {"A", 3, kTreeBadArgument, "root(A,B,C(C1))", "A"},
      {"A", -2, kTreeBadArgument, "root(A,B,C(C1))", "A"},
      {"root", -1, kTreeOk, "", "(none)"},
  };
  for (const Case& c : cases) {
    TextTree tree;
    AddSibling(tree, "root");
    for (const char* name : {"A", "B", "C"}) AddChild(tree, name);
    GoTo(tree, "C");
    AddChild(tree, "C1");
    GoTo(tree, c.from);
    EXPECT_EQ(tree.DeleteSibling(c.index), c.result) << c.from << " " << c.index;
    EXPECT_EQ(Shape(tree), c.shape) << c.from << " " << c.index;
    EXPECT_EQ(At(tree), c.cursor) << c.from << " " << c.index;
  }
  TextTree empty;
  // Unlike the moves, which return kTreeNoCursor on an empty tree, deleting a sibling there
  // succeeds.
  EXPECT_EQ(empty.DeleteSibling(0), kTreeOk);
}

TEST(Tree, DeleteChildrenAndClear) {
  TextTree tree;
  BuildSample(tree);
  // Puts the cursor inside the part about to be removed, where it would be left on a deleted node
  // if DeleteChildren did not move it.
  GoTo(tree, "A2");
  TextNode* a = TextTree::ParentOf(tree.GetCursor());
  EXPECT_EQ(tree.DeleteChildren(a), kTreeOk);
  EXPECT_EQ(Shape(tree), "root(A,B)");
  EXPECT_EQ(tree.Count(), 3u);
  EXPECT_EQ(At(tree), "A");  // a cursor below the removed nodes moves up
  // Null and a node that has no children left both count as success with nothing to do.
  EXPECT_EQ(tree.DeleteChildren(nullptr), kTreeOk);
  EXPECT_EQ(tree.DeleteChildren(a), kTreeOk);

  EXPECT_EQ(tree.Clear(), kTreeOk);
  EXPECT_EQ(tree.Count(), 0u);
  EXPECT_EQ(tree.Root(), nullptr);
  EXPECT_EQ(tree.GetCursor(), nullptr);
  EXPECT_EQ(tree.GoRoot(), kTreeNoCursor);
}

TEST(Tree, SaveWritesPreOrderRecords) {
  TextTree tree;
  BuildSample(tree);
  MemoryStream out(64, nullptr);
  tree.Save(out);
  // The stream starts with the number of nodes, followed for each node by its value and then its
  // depth, in pre-order.
  EXPECT_EQ(Written(out), U32(5) + StringRecord("root", 256) + U32(0) + StringRecord("A", 256) +
                              U32(1) + StringRecord("A1", 256) + U32(2) + StringRecord("A2", 256) +
                              U32(2) + StringRecord("B", 256) + U32(1));
  // Save walks the tree with the tree's own cursor and leaves it on the last node, so a caller
  // that needs its position must set it again.
  EXPECT_EQ(At(tree), "B");

  out.Rewind();
  TextTree back;
  // Loading must replace what the tree already holds, not add to it.
  AddSibling(back, "replaced");
  static_cast<void>(back.Load(out));
  EXPECT_EQ(Shape(back), "root(A(A1,A2),B)");
  EXPECT_EQ(back.Count(), 5u);

  MemoryStream none(64, nullptr);
  TextTree empty;
  empty.Save(none);
  EXPECT_EQ(Written(none), U32(0));
  none.Rewind();
  // A stored count of 0 still empties a tree that held five nodes.
  static_cast<void>(back.Load(none));
  EXPECT_EQ(back.Count(), 0u);
  EXPECT_EQ(back.Root(), nullptr);
}

TEST(Tree, LoadPlacesRecordsByDepth) {
  // A depth is compared with the depth recorded before it, not with the level the node really got.
  // In the last case n2 goes one level down despite its huge depth; n3's depth is one less than
  // n2's, so it climbs one level and becomes a sibling of n1.
  const struct Case {
    std::vector<uint32_t> depths;
    const char* shape;
  } cases[] = {
      {{0, 1, 2, 1, 2}, "n0(n1(n2),n3(n4))"},
      {{0, 3}, "n0(n1)"},     // deeper by more than one: still one level down
      {{0, 1, 0}, "n0(n1)"},  // a second depth-0 record is dropped
      {{2, 2}, "n0"},         // the first record is the root whatever its depth
      {{0, 1, 2, 3, 0, 1}, "n0(n1(n2(n3)),n5)"},
      {{0, 0xFFFFFFFFu, 0}, "n0(n1)"},  // climbing stops at the root
      {{0, 1, 0xFFFFFFFEu, 0xFFFFFFFDu}, "n0(n1(n2),n3)"},
  };
  for (const Case& c : cases) {
    std::string bytes = U32(static_cast<uint32_t>(c.depths.size()));
    for (std::size_t i = 0; i < c.depths.size(); ++i) {
      bytes += StringRecord("n" + std::to_string(i), 256) + U32(c.depths[i]);
    }
    auto in = StreamOf(bytes);
    TextTree tree;
    static_cast<void>(tree.Load(*in));
    EXPECT_EQ(Shape(tree), c.shape) << c.shape;
  }
}

TEST(Tree, LoadStopsAtTheEndOfTheData) {
  // A count of 4 billion with two records: reading ends with the data, not with the count.
  auto in = StreamOf(U32(0xFFFFFFFFu) + StringRecord("root", 256) + U32(0) +
                     StringRecord("child", 256) + U32(1));
  TextTree tree;
  static_cast<void>(tree.Load(*in));
  EXPECT_EQ(Shape(tree), "root(child)");

  // The second record's depth has just one of its four bytes.
  auto cut = StreamOf(U32(3) + StringRecord("root", 256) + U32(0) + StringRecord("x", 256) +
                      std::string("\1", 1));
  static_cast<void>(tree.Load(*cut));
  EXPECT_EQ(Shape(tree), "root(x)");  // the depth that arrived in part still places the node
}

TEST(Tree, CopyFrom) {
  TextTree source;
  BuildSample(source);
  TextTree copy;
  AddSibling(copy, "replaced");
  EXPECT_EQ(copy.CopyFrom(source), kTreeOk);
  EXPECT_EQ(Shape(copy), "root(A(A1,A2),B)");
  EXPECT_EQ(copy.Count(), 5u);
  // CopyFrom walks the source with the source's own cursor, which moves from the root to the last
  // node.
  EXPECT_EQ(At(source), "B");
  EXPECT_EQ(copy.GoRoot(), kTreeOk);
  // Changing a value in the copy must not show in the source, whose shape is checked next.
  copy.GetCursor()->GetValue().Assign("changed");
  EXPECT_EQ(Shape(source), "root(A(A1,A2),B)");

  // Copying a tree onto itself must keep its nodes; emptying the target first would lose them.
  EXPECT_EQ(copy.CopyFrom(copy), kTreeOk);
  EXPECT_EQ(Shape(copy), "changed(A(A1,A2),B)");
  TextTree empty;
  EXPECT_EQ(copy.CopyFrom(empty), kTreeOk);
  EXPECT_EQ(copy.Count(), 0u);
}

struct Probe {
  int id;
};

TEST(PointerTree, HoldsPointersItDoesNotOwn) {
  Probe probes[3] = {{0}, {1}, {2}};
  Tree<Probe*> tree;
  // Here the argument is itself the value to store, not a pointer to a value to copy, and null is
  // refused as in the other tree.
  EXPECT_EQ(tree.AddSibling(nullptr), kTreeBadArgument);
  EXPECT_EQ(tree.AddSibling(&probes[0]), kTreeOk);
  EXPECT_EQ(tree.AddChild(nullptr), kTreeBadArgument);
  EXPECT_EQ(tree.AddChild(&probes[1]), kTreeOk);
  EXPECT_EQ(tree.GoFirstChild(), kTreeOk);
  EXPECT_EQ(tree.AddChild(&probes[2]), kTreeOk);
  EXPECT_EQ(tree.GetCursor()->GetValue(), &probes[1]);

  // The stream form holds the depths alone.
  MemoryStream out(64, nullptr);
  tree.Save(out);
  EXPECT_EQ(Written(out), U32(3) + U32(0) + U32(1) + U32(2));
  out.Rewind();
  Tree<Probe*> back;
  static_cast<void>(back.Load(out));
  EXPECT_EQ(back.Count(), 3u);
  EXPECT_EQ(back.GoRoot(), kTreeOk);
  // Loading restores the shape only. The nodes hold null until the caller sets their pointers, so
  // they must not be followed before that.
  EXPECT_EQ(back.GetCursor()->GetValue(), nullptr);

  tree.Clear();  // the probes live on the stack: destroying them here would fail
  EXPECT_EQ(probes[2].id, 2);
}

// A large tree keeps its nodes in chunks: places freed by deletions are taken again, a chunk
// that cannot be had fails the addition as a node that cannot be allocated does, and nothing is
// left allocated once the tree is empty.
TEST(Tree, LargeTreesReuseAndReleaseTheirNodes) {
  const long before = memory_faults::LiveBlocks();
  {
    TextTree tree;
    ASSERT_EQ(AddSibling(tree, "root"), kTreeOk);
    // Children 0 to 599 are added, the first 300 deleted and 600 to 899 appended. That leaves 600
    // children and the root, 601 nodes, with "300" first and "899" last.
    for (int i = 0; i < 600; ++i) ASSERT_EQ(AddChild(tree, std::to_string(i).c_str()), kTreeOk);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(tree.DeleteChild(0), kTreeOk);
    for (int i = 600; i < 900; ++i) ASSERT_EQ(AddChild(tree, std::to_string(i).c_str()), kTreeOk);
    EXPECT_EQ(tree.Count(), 601u);
    ASSERT_EQ(tree.GoFirstChild(), kTreeOk);
    EXPECT_EQ(At(tree), "300");
    ASSERT_EQ(tree.GoLastSibling(), kTreeOk);
    EXPECT_EQ(At(tree), "899");
    EXPECT_EQ(tree.GoRoot(), kTreeOk);
    // Without memory, nodes still go into the free places of the chunks, up to the one that
    // needs a new chunk.
    memory_faults::FailAfter(0);
    // The loop passes the root's existing value because the AddChild helper would build a new
    // string while allocations fail. The limit of 1000 ends the loop even if additions never fail.
    uint32_t added = 0;
    while (added < 1000 && tree.AddChild(&tree.Root()->GetValue()) == kTreeOk) ++added;
    memory_faults::Disable();
    EXPECT_LT(added, 256u);
    EXPECT_EQ(tree.Count(), 601u + added);
    EXPECT_EQ(AddChild(tree, "y"), kTreeOk);
    tree.Clear();
    // Checked before the tree is destroyed: Clear itself must give back the chunks, not leave them
    // to the destructor.
    EXPECT_EQ(memory_faults::LiveBlocks(), before);
    ASSERT_EQ(AddSibling(tree, "again"), kTreeOk);
    EXPECT_EQ(Shape(tree), "again");
  }
  EXPECT_EQ(memory_faults::LiveBlocks(), before);
}

// A tree of pointers in an arena takes every node from it, reuses the places of deleted nodes,
// and forgets its nodes at once when cleared; the arena alone holds blocks of the heap. An
// arena is taken only by an empty tree.
TEST(PointerTree, NodesInAnArena) {
  const long before = memory_faults::LiveBlocks();
  int values[3] = {0, 1, 2};
  {
    // Declared before the tree, so it is destroyed after it; the tree's nodes lie in the arena's
    // memory.
    LoadArena arena;
    Tree<int*> tree;
    ASSERT_TRUE(tree.UseArena(&arena));
    EXPECT_EQ(tree.Arena(), &arena);
    ASSERT_EQ(tree.AddSibling(&values[0]), kTreeOk);
    // The values alternate, starting with values[1]. After the first 500 children are deleted, the
    // first one left was added at i = 500, an even number, so it holds &values[1].
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(tree.AddChild(&values[1 + i % 2]), kTreeOk);
    const long withNodes = memory_faults::LiveBlocks();
    // Over a thousand nodes may cost fewer than ten heap blocks, which rules out a heap block for
    // each node.
    EXPECT_LT(withNodes - before, 10);
    // Changing the arena is refused while the tree has nodes, as they came from the current one.
    EXPECT_FALSE(tree.UseArena(nullptr));
    for (int i = 0; i < 500; ++i) ASSERT_EQ(tree.DeleteChild(0), kTreeOk);
    memory_faults::FailAfter(0);  // the freed places serve
    for (int i = 0; i < 500; ++i) ASSERT_EQ(tree.AddChild(&values[2]), kTreeOk);
    memory_faults::Disable();
    EXPECT_EQ(tree.Count(), 1001u);
    ASSERT_EQ(tree.GoFirstChild(), kTreeOk);
    EXPECT_EQ(tree.GetCursor()->GetValue(), &values[1]);
    tree.Clear();
    EXPECT_EQ(tree.Count(), 0u);
    EXPECT_EQ(tree.GetCursor(), nullptr);
    // Clear gives no memory back here: the blocks belong to the arena and stay until it is
    // destroyed.
    EXPECT_EQ(memory_faults::LiveBlocks(), withNodes);
    ASSERT_EQ(tree.AddSibling(&values[2]), kTreeOk);
    EXPECT_EQ(tree.Count(), 1u);
    tree.Clear();
    const long cleared = memory_faults::LiveBlocks();
    ASSERT_TRUE(tree.UseArena(nullptr));  // nodes of the heap again
    ASSERT_EQ(tree.AddSibling(&values[0]), kTreeOk);
    // Without an arena, the first node of a small tree takes exactly one block of its own.
    EXPECT_EQ(memory_faults::LiveBlocks(), cleared + 1);
  }
  EXPECT_EQ(memory_faults::LiveBlocks(), before);
}

TEST(Tree, MillionLevelsDeep) {
  // Deep enough that a method calling itself once per level would be likely to exhaust the stack,
  // so walking, copying, saving, loading and deleting are all run at this depth.
  constexpr uint32_t kDepth = 1000000;
  TextTree chain;
  const SharedString value("");
  EXPECT_EQ(chain.AddSibling(&value), kTreeOk);
  for (uint32_t i = 1; i < kDepth; ++i) {
    ASSERT_EQ(chain.AddChild(&value), kTreeOk);
    // Moves onto the new node so that the next one goes below it; otherwise the nodes would all be
    // children of the root.
    EXPECT_EQ(chain.GoFirstChild(), kTreeOk);
  }
  uint32_t depth = 0;
  static_cast<void>(chain.GetDepth(&depth, nullptr));
  // The root has depth 0, so the last of 1000000 nodes is at depth 999999.
  EXPECT_EQ(depth, kDepth - 1);

  EXPECT_EQ(chain.GoRoot(), kTreeOk);
  uint32_t visited = 1;
  while (chain.NextPreOrder() == kTreeOk) ++visited;
  EXPECT_EQ(visited, kDepth);

  TextTree copy;
  EXPECT_EQ(copy.CopyFrom(chain), kTreeOk);
  EXPECT_EQ(copy.Count(), kDepth);

  MemoryStream out(64, nullptr);
  copy.Save(out);
  out.Rewind();
  TextTree loaded;
  static_cast<void>(loaded.Load(out));
  EXPECT_EQ(loaded.Count(), kDepth);
  EXPECT_EQ(loaded.GoRoot(), kTreeOk);
  // Going down by first children alone must meet every node, which shows that the loaded tree is
  // still a single chain and not merely the right size.
  visited = 1;
  while (loaded.GoFirstChild() == kTreeOk) ++visited;
  EXPECT_EQ(visited, kDepth);

  loaded.Clear();
  EXPECT_EQ(loaded.Count(), 0u);
  EXPECT_EQ(copy.GoRoot(), kTreeOk);
  // Removes 999999 nodes in one call and keeps the root, which the count of 1 confirms.
  EXPECT_EQ(copy.DeleteChildren(copy.GetCursor()), kTreeOk);
  EXPECT_EQ(copy.Count(), 1u);
  // chain is destroyed with all its nodes at the end of the scope.
}

}  // namespace
}  // namespace cncfs
