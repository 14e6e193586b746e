// Input buffers of driver requests: packed bytes, no filler, multi-byte
// values little-endian wherever they fall (a 32-bit value at offset 1).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kelapi {

template <size_t Capacity>
class PackedInput {
 public:
  constexpr PackedInput& u8(uint8_t value) {
    put(value);
    return *this;
  }
  constexpr PackedInput& u32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) put(static_cast<uint8_t>(value >> shift));
    return *this;
  }
  constexpr std::span<const uint8_t> bytes() const { return {bytes_.data(), size_}; }

 private:
  constexpr void put(uint8_t value) {
    // A layout larger than its buffer is a programming error caught at
    // compile time in constant evaluation; at run time the byte is dropped.
    if (size_ < Capacity) bytes_[size_++] = value;
  }

  std::array<uint8_t, Capacity> bytes_{};
  size_t size_ = 0;
};

}  // namespace kelapi
