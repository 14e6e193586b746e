/*
 * Reads at most a given number of bytes from the start of a file, and replaces a file whole by
 * writing a hidden temporary beside it and renaming that over the target. The write path gives the
 * temporary the target's permissions (or the process's default for a new file), writes every byte,
 * syncs, closes and only then renames. Any failure before the rename removes the temporary and
 * leaves the target untouched. Errors come back as text in the caller's string, built from errno
 * where the step failed.
 */
#include "whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace kelc::files {
namespace {

namespace fs = std::filesystem;

// Must run before any further system call that could change errno, or the message would describe
// the wrong failure.
std::string system_error_text() { return std::strerror(errno); }

}  // namespace

std::optional<std::vector<std::uint8_t>> read_file_start(const fs::path& path, std::size_t limit, std::string& error) {
  std::error_code ec;
  // Checked first so that a folder gets its own message rather than an open or read failure; an
  // error from the check itself is ignored and left to the open below.
  if (fs::is_directory(path, ec)) {
    error = path.string() + " is a folder";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path.string() + ": " + system_error_text();
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(limit);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
  // A short file is not an error: only bad() counts, and the vector is cut to the bytes actually
  // read. For example, a 100-byte file with limit 128 gives 100 bytes.
  if (in.bad()) {
    error = "cannot read " + path.string();
    return std::nullopt;
  }
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

namespace {

// The permissions a new file would get, or those of the file being replaced.
mode_t mode_for(const fs::path& path) {
  struct stat existing {};
  // An existing target keeps its permission bits; the 07777 mask drops the file-type bits of
  // st_mode.
  if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  // The umask can only be read by setting it, so it is set to 0 and restored at once. With a umask
  // of 022, a new file gets 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Loops because write may store fewer bytes than asked. An interrupted call (EINTR) is retried;
// any other error stops with errno left for the caller.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool replace_file(const fs::path& path, std::span<const std::uint8_t> content, std::string& error) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // mkstemp replaces the six X's with a unique suffix and creates the file. Keeping it in the
  // target's folder lets the rename below replace the target in one step.
  std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error = "cannot write in " + folder.string() + ": " + system_error_text();
    return false;
  }
  // fsync puts the content on storage before the rename. The && chain stops at the first failing
  // step, with errno still set by it.
  const bool written = ::fchmod(fd, mode_for(path)) == 0 && write_all(fd, content) && ::fsync(fd) == 0;
  // errno is captured now, since close below may overwrite it.
  const std::string write_error = written ? std::string() : system_error_text();
  // close is always called. A close that fails after a good write also counts as a failed write,
  // reported with close's own errno.
  if (::close(fd) != 0 || !written) {
    error = "cannot write " + path.string() + ": " + (written ? system_error_text() : write_error);
    ::unlink(temporary.c_str());
    return false;
  }
  // rename replaces an existing target in one step, so a reader sees either the old file or the
  // new one.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot replace " + path.string() + ": " + system_error_text();
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace kelc::files
