// Object arrays: growth, sharing and copy on write, list and stack operations, the stream form,
// and loading counts that cannot be met.
#include "ObjectArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Memory.h"
#include "SharedString.h"
#include "StreamBytes.h"

namespace cncfs {
namespace {

using test::StreamOf;
using test::StringRecord;
using test::U32;
using test::Written;
using List = ObjectList<SharedString>;

// Copies the texts out, so a result kept by a test no longer depends on the list's blocks.
std::vector<std::string> Texts(const List& list) {
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < list.Count(); ++i) texts.emplace_back(list.At(i).CStr());
  return texts;
}

// Builds by plain Append, so a list with one to sixteen texts has capacity 16, which the saved
// forms and the load cases below rely on.
List Of(std::initializer_list<const char*> texts) {
  List list;
  for (const char* text : texts) EXPECT_GE(list.Append(text), 0);
  return list;
}

// The list is carried from step to step, so each capacity is the outcome of all appends so far:
// the 1st makes room for 16, the 17th for 32 and the 33rd for 64.
TEST(ObjectArray, GrowsBySixteenThenDoubles) {
  List list;
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Capacity(), 0u);
  const struct Step {
    uint32_t count;
    uint32_t capacity;
  } steps[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 64}};
  for (const Step& step : steps) {
    while (list.Count() < step.count) {
      const int32_t index = static_cast<int32_t>(list.Count());
      EXPECT_EQ(list.Append("x"), index);
    }
    EXPECT_EQ(list.Capacity(), step.capacity) << step.count;
  }
  // Clear gives up the room as well as the elements, so growth starts again at 16.
  list.Clear();
  EXPECT_EQ(list.Capacity(), 0u);
  EXPECT_GE(list.Append("x"), 0);
  EXPECT_EQ(list.Capacity(), 16u);

  // Unlike a list, a stack takes its first 16 places when it is constructed.
  ObjectStack<SharedString> stack;
  EXPECT_EQ(stack.Capacity(), 16u);
  EXPECT_EQ(stack.Count(), 0u);
}

TEST(ObjectArray, CopySharesUntilOneSideWrites) {
  List first = Of({"a", "b"});
  List second(first);
  EXPECT_EQ(second.Block(), first.Block());
  EXPECT_EQ(BufferRefs(first.Block()), 2u);

  // The block has two holders, so the append first gives second a block of its own. Each block is
  // then left with one reference.
  EXPECT_EQ(second.Append("c"), 2);
  EXPECT_NE(second.Block(), first.Block());
  EXPECT_EQ(BufferRefs(first.Block()), 1u);
  EXPECT_EQ(BufferRefs(second.Block()), 1u);
  EXPECT_EQ(Texts(first), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Texts(second), (std::vector<std::string>{"a", "b", "c"}));
  // The copied elements share their text blocks with the originals.
  EXPECT_EQ(second.At(0).CStr(), first.At(0).CStr());

  List third;
  third = first;
  // Asking for a mutable element is enough to separate the blocks, even if nothing is written. Two
  // levels of sharing are at stake: the array block and the text block of "b", and Assign must
  // change neither for first.
  ASSERT_NE(third.MutableAt(1), nullptr);
  third.MutableAt(1)->Assign("B");
  EXPECT_EQ(Texts(first), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Texts(third), (std::vector<std::string>{"a", "B"}));
  EXPECT_EQ(third.MutableAt(2), nullptr);

  const List& same = third;
  third = same;  // self-assignment keeps the elements
  EXPECT_EQ(Texts(third), (std::vector<std::string>{"a", "B"}));
}

// RemoveAll on a shared block only drops this list's reference, and the other holder is back to a
// count of 1.
TEST(ObjectArray, RemoveAllOnOneSharerKeepsTheOther) {
  List first = Of({"a", "b"});
  List second(first);
  second.RemoveAll();
  EXPECT_EQ(second.Count(), 0u);
  EXPECT_EQ(second.Block(), nullptr);
  EXPECT_EQ(Texts(first), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(BufferRefs(first.Block()), 1u);
}

// An index equal to the count appends, while one beyond it returns -1 and leaves the list
// unchanged.
TEST(ObjectList, InsertAt) {
  const struct Case {
    uint32_t index;
    int32_t result;
    std::vector<std::string> texts;
  } cases[] = {
      {0, 0, {"x", "a", "b"}},
      {1, 1, {"a", "x", "b"}},
      {2, 2, {"a", "b", "x"}},
      {3, -1, {"a", "b"}},
  };
  for (const Case& c : cases) {
    List list = Of({"a", "b"});
    EXPECT_EQ(list.InsertAt(c.index, "x"), c.result) << c.index;
    EXPECT_EQ(Texts(list), c.texts) << c.index;
  }
}

TEST(ObjectList, AddingItsOwnElementWhileGrowing) {
  List list;
  for (int i = 0; i < 16; ++i) EXPECT_GE(list.Append(std::to_string(i).c_str()), 0);
  // All 16 places are taken, so the argument refers into the block that this call replaces.
  EXPECT_EQ(list.Append(list.At(3)), 16);  // the block moves while the element is copied
  // Here there is room, but inserting at 0 shifts the very element being inserted from index 16 to
  // 17. Both places must end up with "3".
  EXPECT_EQ(list.InsertAt(0, list.At(16)), 0);
  EXPECT_STREQ(list.At(0).CStr(), "3");
  EXPECT_STREQ(list.At(17).CStr(), "3");
}

// The result is the number of elements added, not the new count: the second call returns 5 while
// the list then holds 10.
TEST(ObjectList, AppendAll) {
  const List five = Of({"1", "2", "3", "4", "5"});
  List target;
  EXPECT_EQ(target.AppendAll(five), 5);
  EXPECT_EQ(Texts(target), Texts(five));

  // The source grows as it is read, so the number to copy has to be the count from before the
  // call.
  EXPECT_EQ(target.AppendAll(target), 5);  // onto itself: the elements as they were, once more
  EXPECT_EQ(target.Count(), 10u);
  EXPECT_STREQ(target.At(9).CStr(), "5");
}

TEST(ObjectArray, OutOfMemoryChangesNothing) {
  List first = Of({"a"});
  List second(first);
  // Allocation keeps failing until Disable. Since second shares its block, even MutableAt needs
  // memory for a copy and returns null.
  memory_faults::FailAfter(0);
  EXPECT_EQ(second.Append("b"), -1);
  EXPECT_EQ(second.InsertAt(0, "b"), -1);
  EXPECT_EQ(second.MutableAt(0), nullptr);
  EXPECT_EQ(List().Append("b"), -1);
  ObjectStack<SharedString> stack;
  EXPECT_EQ(stack.Capacity(), 0u);
  EXPECT_FALSE(stack.Push("b"));
  memory_faults::Disable();
  // The failed calls must not have separated the two lists either.
  EXPECT_EQ(second.Block(), first.Block());
  EXPECT_EQ(Texts(second), (std::vector<std::string>{"a"}));

  List full;
  for (int i = 0; i < 16; ++i) EXPECT_GE(full.Append("x"), 0);
  memory_faults::FailAfter(0);
  // The list is full at 16, and an argument of 0 asks for the usual growth step, which needs
  // memory here.
  EXPECT_FALSE(full.Reserve(0));
  EXPECT_EQ(full.Append("y"), -1);
  memory_faults::Disable();
  EXPECT_EQ(full.Capacity(), 16u);
  EXPECT_EQ(full.Count(), 16u);
}

// The stream form of an array.
std::string Saved(const List& list) {
  MemoryStream out(64, nullptr);
  list.Save(out);
  return Written(out);
}

// An exact block reports the capacity it was given and holds room for fewer elements; appending
// beyond that room grows it to its capacity, and the array behaves as one that grew normally.
TEST(ObjectArray, ExactBlocksGrowToTheirCapacityWhenFilled) {
  List list;
  // Reports a capacity of 16 but has room for 2, so the third append below must enlarge the block
  // while Capacity() stays the same.
  ASSERT_TRUE(list.ReserveExact(16, 2));
  EXPECT_EQ(list.Capacity(), 16u);
  for (const char* text : {"a", "b", "c", "d"}) {
    SharedString value(text);
    EXPECT_GE(list.AppendTaking(value), 0);
    // AppendTaking empties its argument, since the text passes to the array.
    EXPECT_STREQ(value.CStr(), "");
  }
  EXPECT_EQ(list.Capacity(), 16u);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "c", "d"}));
  List copy(list);
  EXPECT_GE(copy.InsertAt(0, "z"), 0);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(Texts(copy), (std::vector<std::string>{"z", "a", "b", "c", "d"}));
  // The saved bytes include the capacity, so this also shows that the exact block cannot be told
  // from a normal one in the stream.
  EXPECT_EQ(Saved(list), Saved(Of({"a", "b", "c", "d"})));
  EXPECT_FALSE(list.ReserveExact(16, 1));  // only an array without elements
  list.ClearKeepingRoom();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Capacity(), 16u);
}

TEST(ObjectArray, SaveWritesCapacityCountAndElements) {
  MemoryStream out(64, nullptr);
  List list = Of({"a", "bc"});
  EXPECT_GE(list.Append(SharedString()), 0);
  list.Save(out);
  // An array is its capacity, its count and then its elements. The last record is the empty
  // string: capacity 0, a length of 1 that counts the terminator, and the terminator itself.
  EXPECT_EQ(Written(out), U32(16) + U32(3) + StringRecord("a", 256) + StringRecord("bc", 256) +
                              U32(0) + U32(1) + std::string(1, '\0'));

  MemoryStream empty(64, nullptr);
  List removed = Of({"a"});
  removed.RemoveAll();
  removed.Save(empty);
  EXPECT_EQ(Written(empty), U32(0) + U32(0));
}

// The list starts with capacity 16, which decides the outcome when the capacity field is 0 or
// cannot be met: with field 0 and count 20, 16 doubles to 32 and all 20 fit. Elements that the
// stream has no record for stay empty strings.
TEST(ObjectArray, LoadReadsTheStoredCount) {
  const struct Case {
    const char* name;
    uint32_t capacity;
    uint32_t count;
    uint32_t records;  // element records present in the stream
    uint32_t loaded;
    uint32_t loadedCapacity;
  } cases[] = {
      {"as saved", 16, 3, 3, 3, 16},
      {"capacity field 0", 0, 20, 20, 20, 32},  // 0 doubles the 16 present
      {"capacity field larger", 40, 2, 2, 2, 40},
      {"stream ends early", 16, 5, 2, 5, 16},
      // Room for these cannot be had: the elements that fit are read, nothing is written past.
      {"count 0xFFFFFFFF", 16, 0xFFFFFFFFu, 3, 16, 16},
      {"count times size overflows", 0, 0x20000000u, 3, 32, 32},  // 0 doubles the 16 present
      {"both huge", 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 16, 16},
  };
  for (const Case& c : cases) {
    std::string bytes = U32(c.capacity) + U32(c.count);
    for (uint32_t i = 0; i < c.records; ++i) bytes += StringRecord("e" + std::to_string(i), 256);
    auto in = StreamOf(bytes);
    List list = Of({"old"});
    // The second holder proves that loading replaces the list's own content without writing into
    // the shared block.
    List sharer(list);
    // The result is dropped because the table mixes loads that get their room with loads that
    // cannot; the state left behind is what counts.
    static_cast<void>(list.Load(*in));
    EXPECT_EQ(list.Count(), c.loaded) << c.name;
    EXPECT_EQ(list.Capacity(), c.loadedCapacity) << c.name;
    // Guards the reads below: with a count of 0, Count() - 1 would wrap around.
    ASSERT_GE(list.Count(), 1u) << c.name;
    EXPECT_STREQ(list.At(0).CStr(), "e0") << c.name;
    if (c.records < c.loaded) {
      EXPECT_STREQ(list.At(list.Count() - 1).CStr(), "") << c.name;
    }
    EXPECT_EQ(Texts(sharer), (std::vector<std::string>{"old"})) << c.name;
  }
}

// A list whose elements take at least 8 bytes each in the stream, as strings do.
class BoundedList : public List {
 public:
  // The 8 bytes are the two 32-bit fields that open each string record, so the bound never cuts
  // off a list that was really saved.
  int32_t Load(InputStream& in) override { return LoadElements(in, 8) ? kOk : kOutOfMemory; }
};

// The bound is the bytes left divided by 8, plus 1. Two records of 10 bytes give 20 / 8 + 1 = 3,
// so a third, empty element is made; three records give 30 / 8 + 1 = 4, which leaves the stored
// count of 3 as it is.
TEST(ObjectArray, BoundedLoadMakesNoMoreElementsThanTheDataCanHold) {
  const struct Case {
    uint32_t capacity;
    uint32_t count;
    uint32_t records;
    uint32_t loaded;
  } cases[] = {
      {16, 3, 3, 3},  // as saved: the bound changes nothing
      {0xFFFFFFFFu, 0xFFFFFFFFu, 2, 2 * 10 / 8 + 1},
      {0x01000000u, 0x01000000u, 0, 1},
  };
  for (const Case& c : cases) {
    std::string bytes = U32(c.capacity) + U32(c.count);
    for (uint32_t i = 0; i < c.records; ++i) bytes += StringRecord("e", 256);  // 10 bytes each
    auto in = StreamOf(bytes);
    BoundedList list;
    list.Load(*in);
    EXPECT_EQ(list.Count(), c.loaded) << c.count;
    // The capacity field is bounded too, or a few bytes of input could demand a huge block.
    EXPECT_LE(list.Capacity(), c.loaded < 16 ? 16 : c.loaded) << c.count;
    for (uint32_t i = 0; i < c.loaded; ++i) {
      EXPECT_STREQ(list.At(i).CStr(), i < c.records ? "e" : "") << i;
    }
  }
}

}  // namespace
}  // namespace cncfs
