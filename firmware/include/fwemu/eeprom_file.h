// eeprom.bin: the 64 EEPROM words, word i at offset 2i, low byte first.
#pragma once

#include "fwemu/factory_eeprom.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace fwemu {

inline constexpr std::size_t kEepromFileSize = 128;

// A file that is there but cannot be a controller's EEPROM. The message names
// the file and what is wrong with it; the file is left as it is.
struct EepromFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The image in the file; nothing when there is no file at all. Throws
// EepromFileError for anything else that is not exactly 128 bytes of a
// regular file: a wrong length, a folder, a FIFO, a link to nowhere, a read
// error. Never blocks on a FIFO.
std::optional<EepromImage> read_eeprom_file(const std::filesystem::path& path);

// Writes to a temporary name beside the file, flushes it to the disk and
// renames it into place, so a reader (or a restart after a crash) sees
// either the old or the new image. False when that failed (the old file is
// then untouched).
bool write_eeprom_file(const std::filesystem::path& path, const EepromImage& image);

// Removes temporaries that writers killed mid-write left beside the file
// (their process is gone); a live writer's temporary is kept.
void remove_stale_eeprom_temporaries(const std::filesystem::path& path);

}  // namespace fwemu
