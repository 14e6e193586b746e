// The two file forms of an EEPROM image. ".bin": 128 bytes, words 0..63 in
// order, low byte first. ".eep": 64 lines " high  low " in decimal, CR LF;
// read back as a free-form stream of 128 numbers.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "eeprom_image.h"

namespace romsmith {

inline constexpr std::size_t kBinImageSize = 128;
inline constexpr int kFileWords = 64;

// Either an image or the reason the file is not one.
struct LoadedImage {
  EepromImage image{};
  std::string error;
  bool ok() const { return error.empty(); }
};

std::array<std::uint8_t, kBinImageSize> bin_bytes(const EepromImage& image);
// Words 0..63 from the first 128 bytes; fewer bytes are refused.
LoadedImage image_from_bin(std::span<const std::uint8_t> bytes);

std::string eep_text(const EepromImage& image);
// 128 numbers 0..255 separated by blanks, tabs, commas or line ends; what
// follows them is not read.
LoadedImage image_from_eep(std::string_view text);

LoadedImage read_bin_file(const std::filesystem::path& path);
LoadedImage read_eep_file(const std::filesystem::path& path);

// Both writers put the new content in a temporary file beside the target and
// rename it into place, so a failed save leaves the old file as it was.
// Over a longer ".bin" file, the bytes after the first 128 are kept.
bool save_bin_file(const std::filesystem::path& path, const EepromImage& image, std::string& error);
bool save_eep_file(const std::filesystem::path& path, const EepromImage& image, std::string& error);

// The dialog's name with the form's extension added unless it already ends
// in it (any letter case).
std::string with_extension(std::string_view name, std::string_view extension);
// The text after the last folder separator.
std::string file_name_only(std::string_view name);

}  // namespace romsmith
