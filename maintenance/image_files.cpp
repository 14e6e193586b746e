/*
 * Converts the editor's EEPROM image to and from its two file forms, and reads and saves those
 * files. The .bin form holds the first kFileWords words as byte pairs, low byte first. The .eep
 * form is text with one word per line, high then low in decimal. The readers check size or syntax
 * and report the first fault in LoadedImage's error. save_bin_file keeps whatever an existing
 * longer file holds past the image.
 */
#include "image_files.h"

#include "whole_files.h"


#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace romsmith {
namespace {

namespace fs = std::filesystem;

using kelc::files::read_file_start;
using kelc::files::replace_file;

// Blanks, tabs, commas and line ends all separate numbers in .eep text, so "12,34" reads as two
// numbers.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }

}  // namespace

std::array<std::uint8_t, kBinImageSize> bin_bytes(const EepromImage& image) {
  std::array<std::uint8_t, kBinImageSize> bytes{};
  for (int i = 0; i < kFileWords; ++i) {
    // Low byte first: high 0x12 and low 0x34 become the bytes 0x34, 0x12.
    bytes[2 * i] = image[i].low;
    bytes[2 * i + 1] = image[i].high;
  }
  return bytes;
}

LoadedImage image_from_bin(std::span<const std::uint8_t> bytes) {
  LoadedImage loaded;
  // Shorter input is refused; bytes past kBinImageSize are ignored.
  if (bytes.size() < kBinImageSize) {
    loaded.error = "the file holds " + std::to_string(bytes.size()) + " bytes; an EEPROM image has " +
                   std::to_string(kBinImageSize);
    return loaded;
  }
  for (int i = 0; i < kFileWords; ++i) loaded.image[i] = {bytes[2 * i + 1], bytes[2 * i]};
  return loaded;
}

std::string eep_text(const EepromImage& image) {
  std::string text;
  for (int i = 0; i < kFileWords; ++i)
    text += " " + std::to_string(image[i].high) + "  " + std::to_string(image[i].low) + " \r\n";
  return text;
}

LoadedImage image_from_eep(std::string_view text) {
  LoadedImage loaded;
  std::array<std::uint8_t, 2 * kFileWords> numbers{};
  std::size_t count = 0;
  int line = 1;
  std::size_t at = 0;
  // Stops once it has two numbers per word; any text after the last needed number is never looked
  // at.
  while (count < numbers.size()) {
    while (at < text.size() && is_separator(text[at])) {
      // Only LF is counted, so the line number in an error is 1 plus the number of LFs before the
      // token.
      if (text[at] == '\n') ++line;
      ++at;
    }
    if (at == text.size()) {
      loaded.error = "the file holds " + std::to_string(count) + " numbers; an EEPROM image has " +
                     std::to_string(numbers.size());
      return loaded;
    }
    const std::size_t start = at;
    while (at < text.size() && !is_separator(text[at])) ++at;
    const std::string_view token = text.substr(start, at - start);
    // Only plain digits are allowed; a sign, a dot or any other character makes the token fail.
    const bool digits = std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
      loaded.error = "line " + std::to_string(line) + ": \"" + std::string(token.substr(0, 20)) + "\" is not a number";
      return loaded;
    }
    // Leading zeros are fine; anything that needs a fourth digit is too big.
    const std::string_view value_digits = token.substr(std::min(token.find_first_not_of('0'), token.size()));
    // More than three significant digits counts as 256, so stoi never sees a long string. "0007"
    // reads as 7, and "000" as 0.
    const int value = value_digits.size() > 3 ? 256 : value_digits.empty() ? 0 : std::stoi(std::string(value_digits));
    if (value > 255) {
      loaded.error = "line " + std::to_string(line) + ": " + std::string(token.substr(0, 20)) + " is above 255";
      return loaded;
    }
    numbers[count++] = static_cast<std::uint8_t>(value);
  }
  // Numbers pair up in file order; the first of each pair is the high byte.
  for (int i = 0; i < kFileWords; ++i) loaded.image[i] = {numbers[2 * i], numbers[2 * i + 1]};
  return loaded;
}

LoadedImage read_bin_file(const fs::path& path) {
  LoadedImage loaded;
  // Reads at most kBinImageSize bytes; the rest of a longer file is not read.
  const auto bytes = read_file_start(path, kBinImageSize, loaded.error);
  if (!bytes) return loaded;
  return image_from_bin(*bytes);
}

LoadedImage read_eep_file(const fs::path& path) {
  LoadedImage loaded;
  // An image is some 700 characters; its 128 numbers come well within this.
  constexpr std::size_t kLongestText = 1 << 20;
  const auto bytes = read_file_start(path, kLongestText, loaded.error);
  if (!bytes) return loaded;
  return image_from_eep(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

bool save_bin_file(const fs::path& path, const EepromImage& image, std::string& error) {
  const auto head = bin_bytes(image);
  std::vector<std::uint8_t> content(head.begin(), head.end());
  std::error_code ec;
  if (fs::exists(path, ec)) {
    // The image replaces only the start of a longer file.
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
      error = "cannot replace " + path.string() + ": " + ec.message();
      return false;
    }
    const auto existing = read_file_start(path, static_cast<std::size_t>(size), error);
    if (!existing) return false;
    if (existing->size() > kBinImageSize)
      content.insert(content.end(), existing->begin() + kBinImageSize, existing->end());
  }
  return replace_file(path, content, error);
}

bool save_eep_file(const fs::path& path, const EepromImage& image, std::string& error) {
  const std::string text = eep_text(image);
  return replace_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
}

std::string with_extension(std::string_view name, std::string_view extension) {
  // Compares the name's last characters, lowered, with extension as given, so extension must
  // already be lower case. "DATA.EEP" with ".eep" stays as it is, and "data" becomes "data.eep".
  std::string tail(name.substr(name.size() >= extension.size() ? name.size() - extension.size() : 0));
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == extension ? std::string(name) : std::string(name) + std::string(extension);
}

std::string file_name_only(std::string_view name) {
  // Cuts after the last slash or backslash, so both separators work. A name ending in a separator
  // gives an empty string.
  const auto separator = name.find_last_of("/\\");
  return std::string(separator == std::string_view::npos ? name : name.substr(separator + 1));
}

}  // namespace romsmith
