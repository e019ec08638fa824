// The table of texts the check finds ids and names in again: numbering, growth, views and copies.
#include "common/TextTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cncfs::tool {
namespace {

TEST(TextTable, NumbersEachTextOnceAndFindsItAfterGrowing) {
  TextTable table;
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; ++i) texts.push_back("{" + std::to_string(i * 7919) + "}");
  texts.push_back("");
  texts.push_back(std::string("a\0b", 3));  // bytes after a NUL count
  texts.push_back("a");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto [number, added] = table.Add(texts[i]);
    EXPECT_TRUE(added) << i;
    EXPECT_EQ(number, i);
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Added again, or found, it keeps its number; the copy reads as the text did.
    EXPECT_EQ(table.Add(texts[i]), std::make_pair(static_cast<uint32_t>(i), false));
    EXPECT_EQ(table.Find(texts[i]), i);
    EXPECT_EQ(table.Text(static_cast<uint32_t>(i)), texts[i]);
  }
  EXPECT_EQ(table.Find("{1}"), TextTable::kAbsent);
}

TEST(TextTable, ViewsReadTheCallersTextAndClearingStartsAfresh) {
  const std::string owned = "{kept by the caller}";
  TextTable table;
  EXPECT_EQ(table.Add(owned, true).first, 0u);
  EXPECT_EQ(table.Text(0).data(), owned.data());
  // A copy of the same bytes finds the view.
  EXPECT_EQ(table.Add(std::string(owned)), std::make_pair(0u, false));
  EXPECT_EQ(table.Add("other").first, 1u);
  table.Clear();
  EXPECT_EQ(table.Find(owned), TextTable::kAbsent);
  EXPECT_EQ(table.Find("other"), TextTable::kAbsent);
  EXPECT_EQ(table.Add("other"), std::make_pair(0u, true));
  EXPECT_EQ(table.Text(0), "other");
}

}  // namespace
}  // namespace cncfs::tool
