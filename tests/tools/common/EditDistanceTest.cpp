// The word suggestions of the cncfs command: distances, and which candidate a slip stands for.
#include "common/EditDistance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cncfs::tool {
namespace {

TEST(EditDistance, CountsEachKindOfEditOnce) {
  const struct Case {
    const char* a;
    const char* b;
    std::size_t distance;
  } kCases[] = {
      {"", "", 0},         {"", "abc", 3},           {"abc", "", 3},
      {"tree", "tree", 0}, {"tre", "tree", 1},       {"trees", "tree", 1},
      {"tcee", "tree", 1}, {"levle", "level", 1},    {"ca", "abc", 3},  // no edit of a swapped pair
      {"LS", "ls", 2},     {"kitten", "sitting", 3}, {"oem-low", "oem_low", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance);
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance);
  }
}

TEST(EditDistance, SuggestsTheCandidateASlipStandsFor) {
  const std::vector<std::string> commands{"ls", "tree", "check", "compile", "decompile", "diff"};
  const std::vector<std::string> levels{"system", "oem_high", "oem_low", "user"};
  const struct Case {
    const char* word;
    const std::vector<std::string>& candidates;
    const char* suggested;
  } kCases[] = {
      {"LS", commands, "ls"},  // the case alone, however far in distance
      {"Tree", commands, "tree"},
      {"tre", commands, "tree"},
      {"chekc", commands, "check"},
      {"compiel", commands, "compile"},
      {"dif", commands, "diff"},
      {"OEM_LOW", levels, "oem_low"},
      {"oem-low", levels, "oem_low"},
      {"usr", levels, "user"},
      {"frob", commands, ""},  // nothing near
      {"x", commands, ""},
      {"ls", commands, ""},  // a candidate itself
      {"lx", commands, "ls"},
      {"compi", commands, "compile"},  // two edits in a longer word
      {"comp", commands, ""},          // three
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(ClosestWord(c.word, c.candidates), c.suggested);
  }
  // Of equally near candidates, the first.
  EXPECT_EQ(ClosestWord("--leve", {"--level", "--leave"}), "--level");
  EXPECT_EQ(ClosestWord("anything", {}), "");
}

}  // namespace
}  // namespace cncfs::tool
