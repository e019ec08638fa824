// Splitting strings into lists, and the string stack.
#include "StringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cncfs {
namespace {

// Copies the pieces into standard strings, so that whole lists can be compared by content and
// printed on a failure.
std::vector<std::string> Pieces(const StringList& list) {
  std::vector<std::string> pieces;
  for (uint32_t i = 0; i < list.Count(); ++i) pieces.emplace_back(list.At(i).CStr());
  return pieces;
}

// Each match of the separator adds one piece, so separators at either end or side by side produce
// empty pieces, and an empty text still gives one. An empty separator cuts nothing. Flag 0 matches
// case exactly, flag 1 ignores it: "aXbxc" by "x" gives two pieces with 0 and three with 1.
TEST(Split, Boundaries) {
  const struct Case {
    const char* text;
    const char* separator;
    int caseFlag;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", "|", 0, {""}},
      {"abc", "", 0, {"abc"}},
      {"abc", "|", 0, {"abc"}},
      {"a|b|c", "|", 0, {"a", "b", "c"}},
      {"|a", "|", 0, {"", "a"}},
      {"a|", "|", 0, {"a", ""}},
      {"a||b", "|", 0, {"a", "", "b"}},
      {"|", "|", 0, {"", ""}},
      {"a::b::", "::", 0, {"a", "b", ""}},
      {"a:b", "::", 0, {"a:b"}},
      {"ab:", "::", 0, {"ab:"}},  // a separator cut off by the end does not match
      {"aXbxc", "x", 0, {"aXb", "c"}},
      {"aXbxc", "x", 1, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pieces(SharedString(c.text).Split(c.separator, c.caseFlag)), c.pieces)
        << '"' << c.text << "\" by \"" << c.separator << '"';
  }
}

TEST(Split, AnUncutTextIsASharingCopy) {
  const SharedString text("no separator here");
  const StringList list = text.Split("|", 0);
  ASSERT_EQ(list.Count(), 1u);
  // This compares the two addresses, not the characters, so it holds only while both strings share
  // one block.
  EXPECT_EQ(list.At(0).CStr(), text.CStr());
}

TEST(StringStack, HasRoomForSixteenAndPopsLastPushed) {
  StringStack stack;
  EXPECT_EQ(stack.Capacity(), 16u);
  EXPECT_EQ(stack.Count(), 0u);
  SharedString top("unchanged");
  // A Pop on an empty stack returns false and leaves the output string as it was.
  EXPECT_FALSE(stack.Pop(&top));
  EXPECT_STREQ(top.CStr(), "unchanged");
  EXPECT_TRUE(stack.Push("a"));
  EXPECT_TRUE(stack.Push("b"));
  EXPECT_TRUE(stack.Pop(&top));
  EXPECT_STREQ(top.CStr(), "b");
  EXPECT_EQ(stack.Count(), 1u);
}

}  // namespace
}  // namespace cncfs
