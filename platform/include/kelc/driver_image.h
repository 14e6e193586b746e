// The driver files of the emulated machine. A driver here is not a kernel
// module: its file is a version record (kelc/version_record.h) followed by
// text lines, one of which, "program=<name> <arguments>", names the kelc
// program that does the driver's work. Starting the driver's service runs
// that program from the folder of the kelc programs with --root ROOT and
// --notify-fd N, and waits for its "ready" line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kelc/api.h>

namespace kelc {

struct DriverProgram {
  std::string name;                // a bare program name, found without regard to case
  std::vector<std::string> args;
};

// Writes a driver file (temporary name, renamed into place). false when the
// program line is unusable (empty, a path, a line break) or the file cannot
// be written.
KELC_API bool write_driver_image(const std::filesystem::path& file, uint16_t ms_hi,
                                 uint16_t ms_lo, uint16_t ls_hi, uint16_t ls_lo,
                                 std::string_view program_line);

// The program a driver file names; nullopt when it names none or names a
// path instead of a bare program name.
KELC_API std::optional<DriverProgram> parse_driver_image(std::string_view contents);

// Where the kelc programs are: $KELC_BIN_DIR, else the running program's folder.
KELC_API std::filesystem::path program_folder();

}  // namespace kelc
