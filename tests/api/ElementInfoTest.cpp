// Element records: preparing, freeing, and texts cut to their buffers.
#include "ElementInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Memory.h"
#include "ResultCode.h"

namespace cncfs {
namespace {

TEST(ElementInfo, PreparedRecordsHoldEmptyTexts) {
  ElementInfo record = {};
  record.kind = 5;
  ASSERT_EQ(InitElementInfo(&record), kOk);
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
  EXPECT_EQ(InitElementInfo(&record), kOutOfMemory);
  memory_faults::Disable();
  EXPECT_EQ(record.id, nullptr);
  EXPECT_EQ(record.textId, nullptr);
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
  ASSERT_EQ(InitElementInfo(&record), kOk);
  CopyText(record.path, kPathBufferSize, longPath.c_str());
  EXPECT_EQ(std::strlen(record.path), 259u);
  FreeElementInfo(&record);
}

}  // namespace
}  // namespace cncfs
