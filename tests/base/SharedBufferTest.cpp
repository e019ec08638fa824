// Array blocks: allocation, release, sharing, copy preparation and growth.
#include "SharedBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Memory.h"
#include "ResultCode.h"

namespace cncfs {
namespace {

// Checks the reference-counted array blocks through functions that work on a holder's pointer:
// Allocate sets it, ShareInto adds a holder to a block, and Release drops one and leaves the
// pointer null. PrepareCopy and Resize build on these counts and give either a new block or the
// old one untouched. Two pieces of state outlive a test: the count of EmptySharedBuffer, which is
// therefore compared with its earlier value, and the memory_faults switch, which has to be
// disabled before normal allocations follow.
TEST(SharedBuffer, AllocateZeroSharesTheEmptyBlock) {
  const uint32_t before = EmptySharedBuffer.refs;
  SharedBuffer* block = nullptr;
  EXPECT_EQ(Allocate(&block, 0), kOk);
  EXPECT_EQ(block, &EmptySharedBuffer);
  EXPECT_EQ(EmptySharedBuffer.refs, before + 1);
  EXPECT_EQ(BufferData(block), nullptr);
  Release(&block);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(EmptySharedBuffer.refs, before);
}

TEST(SharedBuffer, AllocateGivesAZeroFilledPrivateBlock) {
  SharedBuffer* block = nullptr;
  ASSERT_EQ(Allocate(&block, 8), kOk);
  EXPECT_EQ(BufferRefs(block), 1u);
  EXPECT_EQ(BufferCapacity(block), 8u);
  EXPECT_EQ(BufferCount(block), 0u);
  const char zeros[8] = {};
  EXPECT_EQ(std::memcmp(BufferData(block), zeros, 8), 0);
  Release(&block);

  memory_faults::FailAfter(1);  // the header succeeds, the data area fails
  EXPECT_EQ(Allocate(&block, 8), kOutOfMemory);
  memory_faults::Disable();
  EXPECT_EQ(block, nullptr);
}

TEST(SharedBuffer, AccessorsWithoutBlock) {
  SharedBuffer* none = nullptr;
  EXPECT_EQ(BufferCapacity(none), 0u);
  EXPECT_EQ(BufferRefs(none), 0u);
  EXPECT_EQ(BufferCount(none), 0u);
  AddToCount(none, 3);  // nothing happens
  EXPECT_EQ(Release(&none), kOk);
  EXPECT_EQ(Release(nullptr), kOk);
}

TEST(SharedBuffer, ShareIntoCountsAndSurvivesSharingItself) {
  SharedBuffer* a = nullptr;
  SharedBuffer* b = nullptr;
  EXPECT_EQ(Allocate(&a, 4), kOk);
  ShareInto(a, &b);
  EXPECT_EQ(b, a);
  EXPECT_EQ(BufferRefs(a), 2u);
  Release(&b);
  EXPECT_EQ(BufferRefs(a), 1u);
  ShareInto(a, &a);  // must not free the block it holds the last reference to
  EXPECT_EQ(BufferRefs(a), 1u);
  // Sharing null acts as a release: the last reference goes and the holder ends up null, so no
  // Release follows.
  ShareInto(nullptr, &a);
  EXPECT_EQ(a, nullptr);
}

TEST(SharedBuffer, PrepareCopyOnlyForSharedBlocks) {
  SharedBuffer* source = nullptr;
  SharedBuffer* target = nullptr;
  EXPECT_EQ(PrepareCopy(nullptr, &target), kNothingToCopy);
  EXPECT_EQ(Allocate(&source, 12), kOk);
  AddToCount(source, 2);
  EXPECT_EQ(PrepareCopy(source, &target), kNothingToCopy);
  EXPECT_EQ(target, nullptr);

  SharedBuffer* other = nullptr;
  ShareInto(source, &other);
  // A failed allocation gives the same kNothingToCopy as an unshared block, so that result alone
  // does not prove that the caller holds the block alone.
  memory_faults::FailAfter(0);
  EXPECT_EQ(PrepareCopy(source, &target), kNothingToCopy);
  memory_faults::Disable();
  ASSERT_EQ(PrepareCopy(source, &target), kOk);
  EXPECT_NE(target, source);
  EXPECT_EQ(BufferCapacity(target), 12u);
  EXPECT_EQ(BufferCount(target), 2u);
  // The two references are source and other. PrepareCopy leaves the caller's reference in place,
  // so source still needs its own Release.
  EXPECT_EQ(BufferRefs(source), 2u);
  Release(&target);
  Release(&other);
  Release(&source);
}

TEST(SharedBuffer, ResizeKeepsBytesAndCount) {
  SharedBuffer* block = nullptr;
  EXPECT_EQ(Allocate(&block, 4), kOk);
  std::memcpy(BufferData(block), "abcd", 4);
  AddToCount(block, 4);
  memory_faults::FailAfter(0);
  SharedBuffer* const old = block;
  EXPECT_EQ(Resize(&block, 8), kOutOfMemory);
  memory_faults::Disable();
  EXPECT_EQ(block, old);
  ASSERT_EQ(Resize(&block, 8), kOk);
  EXPECT_EQ(BufferCapacity(block), 8u);
  EXPECT_EQ(BufferCount(block), 4u);
  // Growing from 4 to 8 keeps the four letters and zero-fills the four new bytes.
  EXPECT_EQ(std::memcmp(BufferData(block), "abcd\0\0\0\0", 8), 0);
  Release(&block);

  SharedBuffer* fresh = nullptr;
  // A null holder is valid input: Resize then allocates a first block.
  ASSERT_EQ(Resize(&fresh, 16), kOk);
  EXPECT_EQ(BufferCapacity(fresh), 16u);
  Release(&fresh);
}

}  // namespace
}  // namespace cncfs
