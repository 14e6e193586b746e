/*
 * Chooses between the .bin and .eep forms by the file's extension, compared in lower case. It
 * wraps the romsmith readers and writers so that their failures become UsageError or
 * std::runtime_error. Every entry point checks the name first.
 */
#include "image_file.h"

#include "command.h"
#include "image_files.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kelc::cli {

namespace {

// For example, "image.BIN" gives ".bin", and a name without an extension gives an empty string.
std::string lower_extension(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool is_bin(const std::filesystem::path& file) { return lower_extension(file) == ".bin"; }

}  // namespace

void check_image_name(const std::filesystem::path& file) {
  const std::string extension = lower_extension(file);
  if (extension != ".bin" && extension != ".eep")
    throw UsageError("\"" + file.string() + "\" must end in .bin (128 bytes) or .eep (64 lines)");
}

romsmith::EepromImage load_image(const std::filesystem::path& file) {
  check_image_name(file);
  const romsmith::LoadedImage loaded = is_bin(file) ? romsmith::read_bin_file(file) : romsmith::read_eep_file(file);
  if (!loaded.ok()) throw UsageError("not an EEPROM image: " + loaded.error);
  // An image that reads correctly is still refused when bit 0 of the low byte of its
  // kHidSettingWord is set.
  if (loaded.image[romsmith::kHidSettingWord].low & 0x01)
    throw UsageError(file.string() + ": word 62 (HID Setting) has bit 0 of its low byte set, which leaves NVT mode");
  return loaded.image;
}

void save_image(const std::filesystem::path& file, const romsmith::EepromImage& image) {
  check_image_name(file);
  std::string error;
  const bool saved = is_bin(file) ? romsmith::save_bin_file(file, image, error) : romsmith::save_eep_file(file, image, error);
  if (!saved) throw std::runtime_error(error);
}

}  // namespace kelc::cli
