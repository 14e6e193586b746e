/*
 * Builds the text of each list line: a two-digit word number, a marker or two blanks, both bytes
 * in hex or decimal, then the name. Compare's two forms split a line after its first 11
 * characters, which in hex view hold the number, the marker and both bytes. Short lines are padded
 * with blanks first so the split is always in range.
 */
#include "list_lines.h"

#include <cstdio>

namespace romsmith {
namespace {

constexpr std::size_t kSplit = 11;

// Lines shorter than the split count as padded with blanks.
std::string padded(std::string_view line) {
  std::string text(line);
  // Pads to 12 characters so that substr(kSplit) always has at least one character. For example,
  // "05" becomes "05" followed by ten blanks.
  if (text.size() < kSplit + 1) text.resize(kSplit + 1, ' ');
  return text;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // A line of blanks only trims to an empty string.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string line_prefix(int word) {
  char number[8];
  std::snprintf(number, sizeof number, "%02d", word);
  // Word 5 gives "05  ", and word kUncheckedWord gives its number followed by "* ".
  return std::string(number) + (word == kUncheckedWord ? "* " : "  ");
}

std::string byte_text(std::uint8_t value, ByteView view) {
  char text[8];
  // 171 gives "AB" in hex view. 7 gives "007" in decimal view.
  std::snprintf(text, sizeof text, view == ByteView::hex ? "%02X" : "%03u", static_cast<unsigned>(value));
  return text;
}

std::string list_line(int word, EepromWord value, std::string_view name, ByteView view) {
  return line_prefix(word) + byte_text(value.high, view) + "  " + byte_text(value.low, view) + "  " +
         std::string(name);
}

std::string given_up_line(int word, std::string_view name) {
  return line_prefix(word) + "??  ??  " + std::string(name);
}

std::string aligned_equal_line(std::string_view line) {
  const std::string text = padded(line);
  // Keeps the first 11 characters, adds ten blanks, then the trimmed remainder, so the name lines
  // up under the bracketed bytes of the differing lines.
  return text.substr(0, kSplit) + std::string(10, ' ') + trimmed(std::string_view(text).substr(kSplit));
}

std::string differing_line(std::string_view line, EepromWord reference) {
  // The reference bytes are always shown in hex, whatever view the line was built in.
  const std::string text = padded(line);
  return text.substr(0, kSplit) + "[" + byte_text(reference.high, ByteView::hex) + "][" +
         byte_text(reference.low, ByteView::hex) + "] " + text.substr(kSplit);
}

}  // namespace romsmith
