/*
 * Finds the word of a list that lies nearest to a mistyped one. A word already in the list ends
 * the search with an empty answer, then a match that differs in ASCII case alone wins, and only
 * after that are the candidates measured by edit distance, on lowered copies. The distance table
 * is filled row by row, with three rows kept.
 */
#include "common/EditDistance.h"

#include <algorithm>

namespace cncfs::tool {

namespace {

std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::size_t EditDistance(const std::string& a, const std::string& b) {
  // Three rows of the table: the distances of a's prefixes to b's prefixes one and two
  // characters shorter, which a swap looks back to.
  const std::size_t n = b.size();
  std::vector<std::size_t> before(n + 1), previous(n + 1), current(n + 1);
  for (std::size_t j = 0; j <= n; ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= n; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      // A swap counts as one edit: for "ab" and "ba" the line above gives 2 at the last cell, and
      // before[0] + 1 makes it 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    // After both swaps previous is the row just filled and before the one above it; current is the
    // oldest row, which the next pass overwrites.
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[n];
}

std::string ClosestWord(const std::string& word, const std::vector<std::string>& candidates) {
  if (std::find(candidates.begin(), candidates.end(), word) != candidates.end()) return "";
  const std::string lowered = Lowered(word);
  for (const std::string& candidate : candidates) {
    if (Lowered(candidate) == lowered) return candidate;
  }
  std::string best;
  std::size_t bestDistance = 0;
  for (const std::string& candidate : candidates) {
    const std::size_t longer = std::max(word.size(), candidate.size());
    const std::size_t allowed = longer <= 4 ? 1 : 2;
    const std::size_t distance = EditDistance(lowered, Lowered(candidate));
    // The strict comparison keeps the earlier of two equally near candidates.
    if (distance <= allowed && (best.empty() || distance < bestDistance)) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace cncfs::tool
