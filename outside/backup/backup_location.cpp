/*
 * Finds, reads and writes the backup files in a folder. Restoring prefers the user's copy and
 * falls back to the factory copy, both looked up with kelc::find_in_folder. Writing puts the text
 * in a temporary and renames it over the file of that name in whatever spelling is already there,
 * so an existing file is replaced rather than joined by a second one. Reading refuses an oversized
 * file before loading it.
 */
#include "backup_location.h"

#include <kelc/host.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace outside {
namespace {

// A backup file is a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t kLargestBackup = 64 * 1024;

}  // namespace

std::optional<std::filesystem::path> backup_to_restore(const std::filesystem::path& folder) {
  if (auto user = kelc::find_in_folder(folder, kUserBackup)) return user;
  return kelc::find_in_folder(folder, kFactoryBackup);
}

std::optional<std::string> write_backup_file(const std::filesystem::path& folder, std::string_view name,
                                             std::string_view text) {
  // The existing file's own path is reused when found; otherwise the name is created as given.
  const std::filesystem::path target = kelc::find_in_folder(folder, name).value_or(folder / std::string(name));
  // The process id keeps two programs writing at the same time from sharing one temporary.
  const std::filesystem::path temporary =
      folder / ("." + std::string(name) + ".partial-" + std::to_string(::getpid()));
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushed so that a write error still held in the buffer shows in the stream state before the
    // check.
    out.flush();
    if (!out) {
      const std::string why = std::strerror(errno);
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return "cannot write " + temporary.string() + ": " + why;
    }
  }
  std::error_code ec;
  // On failure the temporary is removed, so no partial file is left behind beside the target.
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return "cannot put " + target.string() + " in place: " + ec.message();
  }
  return std::nullopt;
}

std::optional<std::string> read_backup_file(const std::filesystem::path& file, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    error = "cannot read " + file.string() + ": " + ec.message();
    return std::nullopt;
  }
  // Decided from the size alone, so a large unrelated file is refused without reading it; 64 *
  // 1024 = 65536 bytes is the most accepted.
  if (size > kLargestBackup) {
    error = file.string() + " is too large to be a backup file";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) {
    error = "cannot read " + file.string();
    return std::nullopt;
  }
  return text.str();
}

}  // namespace outside
