/*
 * Turns bytes into the frame log's hex form and keeps, in log order, the hex text of the frames
 * one controller received.
 */
#include "frame_lines.h"

#include <cstdio>

namespace kelapi::test {

std::string hex(std::string_view bytes) {
  std::string text;
  char digits[4];
  for (const char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(byte));
    if (!text.empty()) text += ' ';
    text += digits;
  }
  return text;
}

std::vector<std::string> received(const kelc::test::TestMachine& machine, std::string_view controller) {
  // The blank after the name keeps USB_DEVICE0 from also matching the lines of a controller named
  // USB_DEVICE01.
  const std::string marker = std::string(controller) + " rx ";
  std::vector<std::string> frames;
  for (const std::string& line : machine.frames(controller))
    if (line.starts_with(marker)) frames.push_back(line.substr(marker.size()));
  return frames;
}

}  // namespace kelapi::test
