// eeprom.bin: the 64 EEPROM words, word i at offset 2i, low byte first.
#pragma once

#include "fwemu/factory_eeprom.h"

#include <filesystem>
#include <optional>

namespace fwemu {

inline constexpr std::size_t kEepromFileSize = 128;

// The image in the file; nothing when the file is missing, unreadable or not
// exactly 128 bytes long.
std::optional<EepromImage> read_eeprom_file(const std::filesystem::path& path);

// Writes to a temporary name beside the file and renames it into place, so a
// reader sees either the old or the new image. False when that failed (the
// old file is then untouched).
bool write_eeprom_file(const std::filesystem::path& path, const EepromImage& image);

}  // namespace fwemu
