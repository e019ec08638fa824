// "Did you mean": the word of a known set that a mistyped one most likely stands for.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cncfs::tool {

// The fewest insertions, deletions, substitutions and swaps of two neighbouring characters that
// turn a into b (the optimal string alignment distance), comparing bytes as they are.
std::size_t EditDistance(const std::string& a, const std::string& b);

// The candidate that word most likely stands for: one that differs from it in case alone, else
// the nearest in edit distance without regard to case, when it is near enough to be a slip (one
// edit in a word of up to four characters, two in a longer one). The first of equally near ones;
// empty when none is near, or when word is itself a candidate.
std::string ClosestWord(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace cncfs::tool
