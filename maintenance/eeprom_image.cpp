/*
 * Computes the EEPROM image check sum over both bytes of words 1..63, skipping word 23, and the
 * hexadecimal text the window shows.
 */
#include "eeprom_image.h"

#include <cstdio>

namespace romsmith {

std::uint16_t checksum(const EepromImage& image) {
  unsigned sum = 0;
  for (int i = kFirstWord; i <= kLastWord; ++i)
    if (i != kUncheckedWord) sum += image[i].high + image[i].low;
  return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::string checksum_text(const EepromImage& image) {
  char text[8];
  // Eight characters hold the at most four hex digits and the null.
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(checksum(image)));
  return text;
}

}  // namespace romsmith
