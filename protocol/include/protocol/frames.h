// Command frames: 0x01, the command text, 0x0D. The builders fill the one
// transmit buffer of the program; the caller then hands txbuf and txlen to
// WriteBuffer. A builder that refuses its arguments leaves txlen at 0, so
// the following write sends nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelc::protocol {

inline constexpr char kFrameStart = 0x01;
inline constexpr char kFrameEnd = 0x0D;

// The transmit buffer: bytes past txlen are filler and never sent.
const std::string& txbuf();
std::int32_t txlen();

// 0x01, the text's bytes as typed, 0x0D; txlen = length + 2.
void buildcmd(std::string_view text);
// 0x01 "GP" A1 A2 0x0D; the address must be exactly 2 characters.
void buildgp(std::string_view address);
// 0x01 "SP" A1 A2 H1 H2 L1 L2 0x0D; every argument exactly 2 characters.
void buildsp(std::string_view address, std::string_view high, std::string_view low);

// The two-digit form callers give the builders: upper-case hexadecimal with
// a "0" put in front of a single digit (255 -> "FF", 6 -> "06"). Values above
// 0xFF give more digits, which the builders then refuse.
std::string hex2(unsigned value);

}  // namespace kelc::protocol
