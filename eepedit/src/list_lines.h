// The text of the 63 list lines: "05  12  AB  name", word 23 marked "23* ".
// The first 11 characters always hold the number, the marker and both bytes
// (hex view), which is where Compare splits a line.
#pragma once

#include <string>
#include <string_view>

#include "eeprom_image.h"

namespace romsmith {

enum class ByteView { hex, decimal };

// The word number as two digits, then "* " for word 23 or two blanks.
std::string line_prefix(int word);
// Two upper-case hex digits, or three decimal digits in decimal view.
std::string byte_text(std::uint8_t value, ByteView view);
std::string list_line(int word, EepromWord value, std::string_view name, ByteView view = ByteView::hex);
// A word the read gave up on.
std::string given_up_line(int word, std::string_view name);

// Compare's forms of a line: an equal word aligned under the differing ones
// (unlocked only), a differing word with the reference bytes in brackets.
std::string aligned_equal_line(std::string_view line);
std::string differing_line(std::string_view line, EepromWord reference);

}  // namespace romsmith
