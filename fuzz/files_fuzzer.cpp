// The suite's file readers, each fed the input as its file: the first byte
// chooses the reader, the rest is the file. Every reader either reads the
// file or says why not; what it reads writes back to the same thing.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz_support.h"
#include "fwemu/eeprom_file.h"

#include "backup_file.h"
#include "image_files.h"
#include "../utility/src/calibration_data.h"
#include "../utility/src/format_file.h"
#include "../utility/src/message_catalogue.h"

namespace {

// kReaders must stay last: it counts the readers and is the modulus that picks one from the first
// input byte.
enum Reader : uint8_t { Cal, Eep, Bin, Backup, Messages, Captions, EepromState, kReaders };

void fuzz_reader(Reader reader, std::span<const uint8_t> file) {
  // Every case writes into the same process-wide scratch root, so each run overwrites the input
  // file left by the previous one.
  const auto& folder = kelc::fuzz::scratch_root();
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  switch (reader) {
    case Cal: {
      const auto read = panelora::read_cal_file(kelc::fuzz::write_input(folder / "input.cal", file), {});
      // A capture read from a .cal file must have non-negative counts and no more points than it
      // holds values; anything else traps.
      if (read.capture && (read.capture->xCount < 0 || read.capture->yCount < 0 ||
                           read.capture->total() > static_cast<int>(read.capture->values.size())))
        __builtin_trap();
      break;
    }
    case Eep: {
      const auto loaded = romsmith::read_eep_file(kelc::fuzz::write_input(folder / "input.eep", file));
      // Round trip: an image read from the file, written as .eep text and read back, must equal
      // itself. The .bin case below checks the same way.
      if (loaded.ok() && !(romsmith::image_from_eep(romsmith::eep_text(loaded.image)).image == loaded.image))
        __builtin_trap();
      break;
    }
    case Bin: {
      const auto loaded = romsmith::read_bin_file(kelc::fuzz::write_input(folder / "input.bin", file));
      if (loaded.ok() && !(romsmith::image_from_bin(romsmith::bin_bytes(loaded.image)).image == loaded.image))
        __builtin_trap();
      break;
    }
    case Backup: {
      const auto parsed = outside::parse_backup(text);
      // A backup that parses must parse again from its own formatted text to the same contents,
      // controller line included.
      if (parsed.contents && outside::parse_backup(outside::format_backup(*parsed.contents)).contents != parsed.contents)
        __builtin_trap();
      break;
    }
    case Messages:
      // The message and caption readers take the folder and find their file by its fixed name.
      // Messages are only loaded, with nothing checked afterwards.
      kelc::fuzz::write_input(folder / panelora::kMessageFileName, file);
      panelora::loadmsgs(folder);
      break;
    case Captions:
      kelc::fuzz::write_input(folder / panelora::kFormatFileName, file);
      // Captions must not yield more values than the format file's line count.
      if (const auto values = panelora::read_format_values(folder); values && values->size() > panelora::kFormatLineCount)
        __builtin_trap();
      break;
    case EepromState:
      // A refused EEPROM state file throws EepromFileError. Only that exception is caught, so any
      // other exception ends the run.
      try {
        fwemu::read_eeprom_file(kelc::fuzz::write_input(folder / "eeprom.bin", file));
      } catch (const fwemu::EepromFileError&) {
      }
      break;
    case kReaders:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // 7 % 7 picks Cal again. The chosen reader gets the remaining bytes, possibly none.
  fuzz_reader(static_cast<Reader>(data[0] % kReaders), std::span(data + 1, size - 1));
  return 0;
}
