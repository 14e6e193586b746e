/*
 * Parses freedraw's single -N argument into a zero-based display number, or returns the usage text
 * for anything else.
 */
#include "display_argument.h"

#include <charconv>

namespace outside {

std::variant<int, std::string> display_number_argument(std::span<const std::string> args) {
  const std::string usage = "usage: freedraw.exe [-N] (N = 1 for the primary display, N = d + 1 for display number d)";
  if (args.empty()) return 0;
  if (args.size() != 1 || args[0].size() < 2 || args[0][0] != '-') return usage;
  const std::string& text = args[0];
  int n = 0;
  const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), n);
  // Accepts N from 1 to 255: "-1" gives 0, while "-0", "-256" or "-2x" give the usage text.
  if (error != std::errc{} || end != text.data() + text.size() || n < 1 || n > 255) return usage;
  return n - 1;
}

}  // namespace outside
