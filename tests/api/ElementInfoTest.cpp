// Element records: preparing, freeing, and texts cut to their buffers.
#include "ElementInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Memory.h"

namespace cncfs {
namespace {

TEST(ElementInfo, PreparedRecordsHoldEmptyTexts) {
  ElementInfo record = {};
  record.kind = 5;
  ASSERT_TRUE(InitElementInfo(&record));
  for (const char* text :
       {record.id, record.name, record.spare, record.textId, record.path, record.logicalPath}) {
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
  }
  EXPECT_EQ(record.kind, 5);  // the integers are left as they are
  EXPECT_EQ(record.path[259], '\0');
  FreeElementInfo(&record);
  EXPECT_EQ(record.id, nullptr);
  EXPECT_EQ(record.logicalPath, nullptr);
  FreeElementInfo(&record);  // again: nothing to free

  memory_faults::FailAfter(3);
  EXPECT_FALSE(InitElementInfo(&record));
  memory_faults::Disable();
  EXPECT_EQ(record.id, nullptr);
  EXPECT_EQ(record.textId, nullptr);
}

// A listing's array holds its records and all their buffers in one block: every buffer has its
// full size without overlapping another, and the block goes back whole, also when the host gives
// a smaller count; an array of records prepared one by one is freed buffer by buffer.
TEST(ElementInfo, ArraysInOneBlock) {
  const long before = memory_faults::LiveBlocks();
  ElementInfo* records = NewElementInfoArray(3);
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(memory_faults::LiveBlocks(), before + 1);
  char mark = 'a';
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].kind, 0);
    for (char* text : {records[i].id, records[i].name, records[i].spare, records[i].textId,
                       records[i].path, records[i].logicalPath}) {
      EXPECT_STREQ(text, "");
      const std::size_t size =
          text == records[i].path || text == records[i].logicalPath ? 260 : 256;
      EXPECT_EQ(text[size - 1], '\0');
      CopyText(text, static_cast<uint32_t>(size), std::string(size, mark++).c_str());
    }
  }
  mark = 'a';
  for (int i = 0; i < 3; ++i) {
    for (const char* text : {records[i].id, records[i].name, records[i].spare, records[i].textId,
                             records[i].path, records[i].logicalPath}) {
      const std::size_t size =
          text == records[i].path || text == records[i].logicalPath ? 260 : 256;
      EXPECT_EQ(std::string(text), std::string(size - 1, mark++));
    }
  }
  FreeElementInfoArray(records, 1);
  EXPECT_EQ(memory_faults::LiveBlocks(), before);
  EXPECT_EQ(NewElementInfoArray(0), nullptr);

  auto* single = static_cast<ElementInfo*>(MemoryAllocate(2 * sizeof(ElementInfo)));
  ASSERT_NE(single, nullptr);
  for (int i = 0; i < 2; ++i) {
    single[i] = ElementInfo{};
    ASSERT_TRUE(InitElementInfo(&single[i]));
  }
  FreeElementInfoArray(single, 2);
  EXPECT_EQ(memory_faults::LiveBlocks(), before);
}

TEST(ElementInfo, CopyTextCutsToTheBuffer) {
  char buffer[8];
  const struct Case {
    const char* text;
    const char* kept;
  } cases[] = {
      {"", ""}, {"abc", "abc"}, {"1234567", "1234567"}, {"12345678", "1234567"}, {nullptr, ""}};
  for (const Case& c : cases) {
    std::memset(buffer, 'x', sizeof buffer);
    CopyText(buffer, sizeof buffer, c.text);
    EXPECT_STREQ(buffer, c.kept) << (c.text ? c.text : "null");
  }
  const std::string longPath(1000, 'p');
  ElementInfo record = {};
  ASSERT_TRUE(InitElementInfo(&record));
  CopyText(record.path, kPathBufferSize, longPath.c_str());
  EXPECT_EQ(std::strlen(record.path), 259u);
  FreeElementInfo(&record);
}

}  // namespace
}  // namespace cncfs
