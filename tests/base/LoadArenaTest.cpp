// The load arena: blocks carved from chunks, left alone by their releases and freed together.
#include "LoadArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Memory.h"
#include "ResultCode.h"
#include "SharedString.h"
#include "ShortTextTable.h"
#include "StringBuffer.h"

namespace cncfs {
namespace {

// Blocks of every size are aligned, apart from each other, and come from few chunks; the
// chunks all go when the arena goes.
TEST(LoadArena, BlocksAndChunks) {
  const long live = memory_faults::LiveBlocks();
  {
    LoadArena arena;
    char* previous = nullptr;
    std::size_t previousSize = 0;
    for (std::size_t n : {1, 7, 21, 300, 16384, 16385, 100000, 3, 0}) {
      auto* block = static_cast<char*>(arena.Allocate(n));
      ASSERT_NE(block, nullptr) << n;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(void*), 0u) << n;
      std::memset(block, 0x5a, n);  // the whole block is there (the sanitizers would tell)
      if (previous != nullptr) {
        EXPECT_TRUE(block + n <= previous || block >= previous + previousSize) << n;
      }
      previous = block;
      previousSize = n;
    }
    for (int i = 0; i < 5000; ++i) ASSERT_NE(arena.Allocate(40), nullptr);
    EXPECT_LT(memory_faults::LiveBlocks() - live, 10);
  }
  EXPECT_EQ(memory_faults::LiveBlocks(), live);

  LoadArena arena;
  memory_faults::FailAfter(0);
  EXPECT_EQ(arena.Allocate(8), nullptr);
  memory_faults::Disable();
  EXPECT_NE(arena.Allocate(8), nullptr);
}

// Compact blocks made in an arena behave as any block, are not freed by their last release and
// are freed with the arena; the short-text table makes its new blocks in the active arena only.
TEST(LoadArena, BlocksOfStrings) {
  const long live = memory_faults::LiveBlocks();
  {
    LoadArena arena;
    StringBuffer* block = nullptr;
    ASSERT_EQ(AllocateCompact(&block, 4, 4, &arena), kOk);
    std::memcpy(block->text, "abc", 4);
    const long withArena = memory_faults::LiveBlocks();
    {
      SharedString text = SharedString::Adopt(block);
      SharedString sharer = text;
      EXPECT_STREQ(sharer.CStr(), "abc");
      EXPECT_EQ(text.Capacity(), 256u);
      text.Append("d");  // written: a block of the heap of its own
      EXPECT_STREQ(text.CStr(), "abcd");
      EXPECT_STREQ(sharer.CStr(), "abc");
    }
    EXPECT_EQ(memory_faults::LiveBlocks(), withArena);

    const std::string id(30, 'i');
    const auto make = [&] {
      return SharedString::Adopt(ShortTextTable::Make(id.data(), static_cast<uint32_t>(id.size())));
    };
    const long before = memory_faults::LiveBlocks();
    SharedString outside = make();
    EXPECT_EQ(memory_faults::LiveBlocks(), before + 1);
    {
      const LoadArena::Scope scope(&arena);
      EXPECT_EQ(LoadArena::Active(), &arena);
      SharedString inside = make();
      EXPECT_EQ(memory_faults::LiveBlocks(), before + 1);
      EXPECT_STREQ(inside.CStr(), id.c_str());
      ASSERT_TRUE(inside.Enclose('{', '}'));  // in place, as in a block of the heap
      EXPECT_EQ(inside.Length(), 32u);
    }
    EXPECT_EQ(LoadArena::Active(), nullptr);
  }
  EXPECT_EQ(memory_faults::LiveBlocks(), live);
}

// Settling moves a text of the heap into a compact block of the arena that reports the same
// capacity, leaves texts of an arena and strings without block alone, and drops the empty block.
// A settled string's release frees nothing: the heap's blocks are back to where they were.
TEST(LoadArena, SettledStrings) {
  const long live = memory_faults::LiveBlocks();
  {
    LoadArena arena;
    ASSERT_NE(arena.Allocate(1), nullptr);  // the first chunk
    const long withChunk = memory_faults::LiveBlocks();
    const std::string longText(300, 'x');
    SharedString heap("path");
    SharedString large(longText.c_str());
    SharedString sharer = heap;
    SharedString empty;
    SharedString none = SharedString::Adopt(nullptr);
    EXPECT_FALSE(heap.IsSettled());
    for (SharedString* text : {&heap, &large, &empty, &none}) ASSERT_TRUE(text->Settle(&arena));
    for (SharedString* text : {&heap, &large, &empty, &none}) EXPECT_TRUE(text->IsSettled());
    EXPECT_STREQ(heap.CStr(), "path");
    EXPECT_EQ(heap.Capacity(), 256u);
    EXPECT_EQ(large.CStr(), longText);
    EXPECT_EQ(large.Capacity(), 301u);
    EXPECT_STREQ(empty.CStr(), "");
    EXPECT_EQ(empty.Capacity(), 0u);
    EXPECT_STREQ(sharer.CStr(), "path");  // the sharer keeps the heap's block
    EXPECT_FALSE(sharer.IsSettled());
    sharer = SharedString::Adopt(nullptr);
    EXPECT_EQ(memory_faults::LiveBlocks(), withChunk);
    SharedString copy = heap;
    ASSERT_TRUE(copy.Settle(&arena));  // already there: the same block
    EXPECT_EQ(copy.CStr(), heap.CStr());
    heap.Append("s");  // written: a block of the heap of its own
    EXPECT_STREQ(heap.CStr(), "paths");
    EXPECT_STREQ(copy.CStr(), "path");
    SharedString unsettled("y");
    LoadArena fresh;  // needs a chunk first
    memory_faults::FailAfter(0);
    EXPECT_FALSE(unsettled.Settle(&fresh));
    memory_faults::Disable();
    EXPECT_FALSE(unsettled.IsSettled());
    EXPECT_STREQ(unsettled.CStr(), "y");
  }
  EXPECT_EQ(memory_faults::LiveBlocks(), live);
}

}  // namespace
}  // namespace cncfs
