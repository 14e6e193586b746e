/*
 * Builds command frames into one file-wide transmit buffer that txbuf and txlen expose. Each build
 * replaces the previous frame entirely, and a refused build empties the buffer.
 */
#include <protocol/frames.h>

#include <cstdio>

namespace kelc::protocol {
namespace {

std::string transmit_buffer;
std::int32_t transmit_length = 0;

// Each build starts from a fresh buffer of "0" filler long enough for the
// frame, as the frames were always made.
void fill(std::string_view text) {
  // For example, "GP0A" gives 6 bytes: 0x01, G, P, 0, A, 0x0D. Every filler position is
  // overwritten.
  transmit_buffer.assign(text.size() + 2, '0');
  transmit_buffer[0] = kFrameStart;
  transmit_buffer.replace(1, text.size(), text);
  transmit_buffer[text.size() + 1] = kFrameEnd;
  transmit_length = static_cast<std::int32_t>(text.size() + 2);
}

void refuse() {
  transmit_buffer.clear();
  transmit_length = 0;
}

}  // namespace

const std::string& txbuf() { return transmit_buffer; }
std::int32_t txlen() { return transmit_length; }

void buildcmd(std::string_view text) { fill(text); }

void buildgp(std::string_view address) {
  if (address.size() != 2) return refuse();
  fill(std::string("GP").append(address));
}

void buildsp(std::string_view address, std::string_view high, std::string_view low) {
  if (address.size() != 2 || high.size() != 2 || low.size() != 2) return refuse();
  fill(std::string("SP").append(address).append(high).append(low));
}

std::string hex2(unsigned value) {
  char digits[16];
  // The %02X format pads to at least two digits, so 0x1AB gives "1AB", which the builders then
  // refuse as too long.
  std::snprintf(digits, sizeof digits, "%02X", value);
  return digits;
}

}  // namespace kelc::protocol
