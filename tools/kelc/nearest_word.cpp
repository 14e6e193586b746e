/*
 * Suggests the nearest known word for a mistyped one: a candidate that starts with the word, or
 * that the word starts with, scores 0, and any other scores its Levenshtein distance, computed
 * with one row. On a tie the earlier candidate wins, because only a strictly smaller score
 * replaces it; no candidates yields an empty string.
 */
#include "nearest_word.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace kelc::cli {

namespace {

std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // diagonal holds the previous row's value at j-1; e.g. "dwon" against "down" scores 2, two
      // substitutions.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string nearest_word(std::string_view word, std::span<const std::string_view> candidates) {
  std::string_view best;
  std::size_t best_distance = std::numeric_limits<std::size_t>::max();
  for (const std::string_view candidate : candidates) {
    const bool prefix = !word.empty() && (candidate.starts_with(word) || word.starts_with(candidate));
    const std::size_t distance = prefix ? 0 : edit_distance(word, candidate);
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return std::string(best);
}

}  // namespace kelc::cli
