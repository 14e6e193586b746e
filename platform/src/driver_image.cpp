// Driver files of the emulated machine: a version record, then text lines.
#include <kelc/driver_image.h>
#include <kelc/version_record.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

namespace kelc {

namespace {

constexpr std::string_view kProgramKey = "program=";

// Splits on spaces and tabs with no quoting: "  svc  -v x" gives "svc", "-v" and "x".
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const size_t end = text.find_first_of(" \t");
    out.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end);
  }
  return out;
}

// Programs come from the kelc program folder only: a driver file cannot
// point the service manager at any other program on the host.
bool bare_name(std::string_view name) {
  return !name.empty() && name.find_first_of("/\\") == std::string_view::npos && name != "." &&
         name != "..";
}

bool write_all(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // Loops because write may accept only part of the buffer; an interrupted call is retried.
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, which keeps the loop from spinning forever.
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

bool write_driver_image(const std::filesystem::path& file, uint16_t ms_hi, uint16_t ms_lo,
                        uint16_t ls_hi, uint16_t ls_lo, std::string_view program_line) {
  // The three-byte view includes NUL; a CR, LF or NUL would split the program line, and
  // parse_driver_image would then read only the part before it.
  if (program_line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return false;
  }
  const auto program = words(program_line);
  if (program.empty() || !bare_name(program.front())) return false;
  const VersionRecord record =
      make_version_record(ms_hi, ms_lo, ls_hi, ls_lo, VFT_DRV, VFT2_DRV_SYSTEM);
  const std::string text = "\r\n" + std::string(kProgramKey) + std::string(program_line) + "\r\n";
  // Writing to a per-process temporary name and then renaming it means readers see either the old
  // file or the complete new one.
  const std::filesystem::path temporary = file.native() + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write_all(fd, &record, sizeof record) && write_all(fd, text.data(), text.size());
  const bool closed = ::close(fd) == 0;
  // On any failure the temporary file is removed and the target is left as it was.
  if (!written || !closed || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<DriverProgram> parse_driver_image(std::string_view contents) {
  // The version record is skipped only when the contents begin with its marker; otherwise scanning
  // starts at the first byte.
  if (contents.size() >= sizeof(VersionRecord) &&
      contents.starts_with(std::string_view(kVersionRecordMarker, sizeof kVersionRecordMarker))) {
    contents.remove_prefix(sizeof(VersionRecord));
  }
  while (!contents.empty()) {
    const size_t cut = contents.find_first_of("\r\n");
    const std::string_view line = contents.substr(0, cut);
    // The first "program=" line decides; a bad program there returns nullopt instead of going on
    // to search later lines.
    if (line.starts_with(kProgramKey)) {
      auto program = words(line.substr(kProgramKey.size()));
      if (program.empty() || !bare_name(program.front())) return std::nullopt;
      DriverProgram result;
      result.name = program.front();
      result.args.assign(program.begin() + 1, program.end());
      return result;
    }
    if (cut == std::string_view::npos) break;
    // Lines end at either CR or LF, so a CRLF pair just leaves an empty line in between, which is
    // skipped.
    contents.remove_prefix(cut + 1);
  }
  return std::nullopt;
}

std::filesystem::path program_folder() {
  // A non-empty KELC_BIN_DIR takes precedence; an empty value falls through to the running
  // executable's folder.
  if (const char* folder = std::getenv("KELC_BIN_DIR"); folder != nullptr && *folder != '\0') {
    return folder;
  }
  std::error_code ec;
  // If the /proc/self/exe link cannot be read, read_symlink yields an empty path and the result is
  // empty as well.
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

}  // namespace kelc
