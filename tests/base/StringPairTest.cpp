// String pairs and pair lists: equality and the stream form.
#include "StringPair.h"

#include <gtest/gtest.h>

#include "StreamBytes.h"

namespace cncfs {
namespace {

using test::StreamOf;
using test::StringRecord;
using test::U32;
using test::Written;

// Checks that pairs compare key and value byte for byte, and that pairs and lists of them keep
// their stream layout. A pair is stored as its key record followed by its value record, and a list
// puts two numbers in front of its pairs. Expected bytes are assembled with the StreamBytes
// helpers and compared with what Save wrote.
TEST(StringPair, EqualsIsCaseSensitiveOnKeyAndValue) {
  const struct Case {
    const char* key1;
    const char* value1;
    const char* key2;
    const char* value2;
    bool equal;
  } cases[] = {
      {"c:", "/card", "c:", "/card", true},
      {"c:", "/card", "C:", "/card", false},
      {"c:", "/card", "c:", "/Card", false},
      {"", "", "", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringPair(c.key1, c.value1).Equals(StringPair(c.key2, c.value2)), c.equal)
        << c.key1 << "=" << c.value1 << " vs " << c.key2 << "=" << c.value2;
  }
}

TEST(StringPair, StreamForm) {
  MemoryStream out(64, nullptr);
  StringPair(SharedString(), "v").Save(out);
  // An empty key has no block of its own: capacity 0, length 1 and the terminator.
  EXPECT_EQ(Written(out), U32(0) + U32(1) + std::string(1, '\0') + StringRecord("v", 256));

  // The same stream serves for reading, so it must go back to the start before Load.
  out.Rewind();
  StringPair back;
  static_cast<void>(back.Load(out));
  EXPECT_STREQ(back.key.CStr(), "");
  EXPECT_STREQ(back.value.CStr(), "v");
}

TEST(StringPairList, StreamFormRoundTrips) {
  StringPairList list;
  EXPECT_GE(list.Append(StringPair("c:", "/card/user")), 0);
  EXPECT_GE(list.Append(StringPair("n:", "/nck")), 0);
  MemoryStream out(64, nullptr);
  list.Save(out);
  const std::string expected = U32(16) + U32(2) + StringRecord("c:", 256) +
                               StringRecord("/card/user", 256) + StringRecord("n:", 256) +
                               StringRecord("/nck", 256);
  EXPECT_EQ(Written(out), expected);

  // Loading starts from the hand-built bytes, so Load is checked independently of Save.
  auto in = StreamOf(expected);
  StringPairList back;
  static_cast<void>(back.Load(*in));
  // Stops the test on a wrong count, so that At is not called for missing pairs.
  ASSERT_EQ(back.Count(), 2u);
  for (uint32_t i = 0; i < 2; ++i) EXPECT_TRUE(back.At(i).Equals(list.At(i))) << i;
}

}  // namespace
}  // namespace cncfs
