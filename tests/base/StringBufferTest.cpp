// String blocks: sizes, the shared empty block, sharing and copying.
#include "StringBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Memory.h"
#include "ResultCode.h"

namespace cncfs {
namespace {

// Checks the blocks underneath the strings: Allocate picks the inline area or a separate one,
// ShareInto and Release move the count, and MakeUnique gives a holder a block that it may write.
// The functions take the address of the holder's pointer, because they may replace the block or
// leave null behind. EmptyStringBuffer is shared by the whole process, so its count is compared
// with an earlier reading, and LiveBlocks is used in the same relative way to notice freed or
// leaked memory.
TEST(StringBuffer, AllocationSizes) {
  const struct Case {
    uint32_t n;
    uint32_t capacity;
    bool inlined;
  } kCases[] = {{1, 256, true}, {256, 256, true}, {257, 257, false}, {4000, 4000, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.n);
    StringBuffer* block = nullptr;
    ASSERT_EQ(Allocate(&block, c.n), kOk);
    EXPECT_EQ(block->refs, 1);
    EXPECT_EQ(block->capacity, c.capacity);
    // Up to 256 bytes text points into the block itself. From 257 on it points to a separate area
    // of exactly the requested size.
    EXPECT_EQ(block->text == block->inlineArea, c.inlined);
    EXPECT_EQ(Release(&block), kOk);
    EXPECT_EQ(block, nullptr);
  }
}

TEST(StringBuffer, EmptyBlockIsSharedAndNeverFreed) {
  const int32_t refs = EmptyStringBuffer.refs;
  StringBuffer* block = nullptr;
  ASSERT_EQ(Allocate(&block, 0), kOk);
  EXPECT_EQ(block, &EmptyStringBuffer);
  EXPECT_EQ(EmptyStringBuffer.refs, refs + 1);
  EXPECT_EQ(EmptyStringBuffer.capacity, 0u);
  Release(&block);
  EXPECT_EQ(EmptyStringBuffer.refs, refs);
  EXPECT_STREQ(EmptyStringBuffer.text, "");
}

TEST(StringBuffer, ShareIntoCountsHolders) {
  StringBuffer* a = nullptr;
  StringBuffer* b = nullptr;
  EXPECT_EQ(Allocate(&a, 10), kOk);
  EXPECT_EQ(Allocate(&b, 10), kOk);
  // Read after both allocations, so that the difference of one is the block b gives up.
  const long live = memory_faults::LiveBlocks();
  ShareInto(a, &b);  // b's own block is freed
  EXPECT_EQ(memory_faults::LiveBlocks(), live - 1);
  EXPECT_EQ(b, a);
  EXPECT_EQ(a->refs, 2);
  ShareInto(a, &b);  // already the same block: nothing changes
  EXPECT_EQ(a->refs, 2);
  Release(&b);
  EXPECT_EQ(a->refs, 1);
  Release(&a);
}

TEST(StringBuffer, MakeUniqueCopiesOnlySharedBlocks) {
  StringBuffer* none = nullptr;
  EXPECT_EQ(MakeUnique(&none), kOk);
  EXPECT_EQ(none, &EmptyStringBuffer);
  Release(&none);

  StringBuffer* a = nullptr;
  EXPECT_EQ(Allocate(&a, 300), kOk);
  std::memcpy(a->text, "shared", 7);
  // A plain pointer copy that adds no reference. The count stays 1, so own must not be released in
  // addition to a.
  StringBuffer* own = a;
  EXPECT_EQ(MakeUnique(&own), kOk);  // count 1: nothing to do
  EXPECT_EQ(own, a);

  StringBuffer* b = nullptr;
  ShareInto(a, &b);
  EXPECT_EQ(MakeUnique(&b), kOk);
  EXPECT_NE(b, a);
  EXPECT_EQ(b->capacity, 300u);
  EXPECT_STREQ(b->text, "shared");
  // MakeUnique gave up b's reference to the old block, taking its count from 2 to 1, and the copy
  // starts with a count of its own.
  EXPECT_EQ(a->refs, 1);
  EXPECT_EQ(b->refs, 1);

  // The empty block becomes a private inline block holding the empty text.
  StringBuffer* e = nullptr;
  EXPECT_EQ(Allocate(&e, 0), kOk);
  EXPECT_EQ(MakeUnique(&e), kOk);
  EXPECT_NE(e, &EmptyStringBuffer);
  EXPECT_EQ(e->capacity, 256u);
  EXPECT_STREQ(e->text, "");

  // Without memory the holder drops its reference and holds nothing.
  StringBuffer* c = nullptr;
  ShareInto(a, &c);
  memory_faults::FailAfter(0);
  EXPECT_EQ(MakeUnique(&c), kOutOfMemory);
  memory_faults::Disable();
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(a->refs, 1);
  Release(&a);
  Release(&b);
  Release(&e);
}

TEST(StringBuffer, FailedAllocationLeavesNoBlock) {
  // The header is allocated before the separate area fails. An unchanged number of live blocks
  // shows that the header was freed again.
  const long live = memory_faults::LiveBlocks();
  StringBuffer* block = nullptr;
  memory_faults::FailAfter(1);  // the header succeeds, the separate area fails
  EXPECT_EQ(Allocate(&block, 1000), kOutOfMemory);
  memory_faults::Disable();
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(memory_faults::LiveBlocks(), live);
}

}  // namespace
}  // namespace cncfs
