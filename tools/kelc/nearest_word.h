// The nearest of a few known words to a mistyped one, for "did you mean".
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kelc::cli {

// The candidate with the fewest single-letter edits from word (a candidate
// the word starts or begins counts as nearest); empty when there are none.
std::string nearest_word(std::string_view word, std::span<const std::string_view> candidates);

}  // namespace kelc::cli
