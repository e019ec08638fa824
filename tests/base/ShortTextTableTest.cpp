// ShortTextTable: which texts share a recent block and which are made afresh, and the check for a
// byte 0 of the texts a reader takes as they are stored.
#include "ShortTextTable.h"

#include <gtest/gtest.h>

#include <string>

#include "SharedString.h"

namespace cncfs {
namespace {

class ShortTextTableTest : public testing::Test {
 protected:
  void SetUp() override { ShortTextTable::SwitchOn(); }
  void TearDown() override { ShortTextTable::SwitchOff(); }

  static SharedString Made(const std::string& text) {
    return SharedString::Adopt(
        ShortTextTable::Make(text.data(), static_cast<uint32_t>(text.size())));
  }
};

// An equal text of any length up to the longest shared gets the recent block; one that differs
// in a single byte, wherever it lies, gets a block of its own with its own text.
TEST_F(ShortTextTableTest, SharesEqualTextsOnly) {
  for (uint32_t n = 1; n <= ShortTextTable::kLongest; ++n) {
    std::string text;
    for (uint32_t i = 0; i < n; ++i) text += static_cast<char>('a' + i);
    const SharedString first = Made(text);
    EXPECT_EQ(Made(text).CStr(), first.CStr()) << n;
    for (uint32_t at = 0; at < n; ++at) {
      std::string other = text;
      other[at] = 'Z';
      const SharedString made = Made(other);
      EXPECT_NE(made.CStr(), first.CStr()) << n << " " << at;
      EXPECT_EQ(made.CStr(), other) << n << " " << at;
    }
  }
  const std::string longer(ShortTextTable::kLongest + 1, 'x');
  EXPECT_NE(Made(longer).CStr(), Made(longer).CStr());
}

// A text holding a byte 0 anywhere is refused, with nothing made, also right after its part before
// the byte 0 was made and while an equal text without it is recent.
TEST_F(ShortTextTableTest, RefusesATextWithAByteZero) {
  for (const uint32_t n : {1u, 3u, 7u, 8u, 16u, 24u, 40u}) {
    const std::string clean(n, 'q');
    const SharedString recent = Made(clean);
    bool zero = false;
    const SharedString again =
        SharedString::Adopt(ShortTextTable::MakeUnlessZero(clean.data(), n, &zero));
    EXPECT_FALSE(zero);
    EXPECT_EQ(again.CStr(), clean);
    EXPECT_EQ(again.CStr() == recent.CStr(), n <= ShortTextTable::kLongest) << n;
    for (uint32_t at = 0; at < n; ++at) {
      std::string text = clean;
      text[at] = '\0';
      zero = false;
      EXPECT_EQ(ShortTextTable::MakeUnlessZero(text.data(), n, &zero), nullptr) << n << " " << at;
      EXPECT_TRUE(zero) << n << " " << at;
    }
  }
}

}  // namespace
}  // namespace cncfs
