// The EEPROM image files kelc reads and writes, as Romsmith does: the form
// follows the name's extension, ".bin" or ".eep".
#pragma once

#include "eeprom_image.h"

#include <filesystem>

namespace kelc::cli {

// UsageError unless the name ends in .bin or .eep (any letter case).
void check_image_name(const std::filesystem::path& file);

// UsageError when the file is missing or damaged, or when its "HID Setting"
// word would take the controller out of NVT mode: nothing may be sent then.
romsmith::EepromImage load_image(const std::filesystem::path& file);

// std::runtime_error when the file cannot be written.
void save_image(const std::filesystem::path& file, const romsmith::EepromImage& image);

}  // namespace kelc::cli
