/*
 * Stores the EEPROM image as a file of 16-bit words, low byte first. read_eeprom_file returns
 * nothing when the path is absent. Anything else that is not a regular file of exactly
 * kEepromFileSize bytes makes it throw EepromFileError, and the file is not touched.
 * write_eeprom_file writes the bytes to a temporary named after the path plus ".tmp." and the
 * process id, syncs it and renames it over the path. remove_stale_eeprom_temporaries deletes such
 * temporaries whose process no longer runs. FileDescriptor closes each descriptor on every exit
 * path, including thrown errors.
 */
#include "fwemu/eeprom_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

namespace fwemu {
namespace {

// Shared by write_eeprom_file and remove_stale_eeprom_temporaries; the cleanup finds only
// temporaries named with this exact mark.
constexpr std::string_view kTemporaryMark = ".tmp.";

// Owns one descriptor and cannot be copied. The destructor closes it unless close() already ran; a
// negative value means there is nothing to close.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting what close said (a late write error shows here).
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& what) {
  throw EepromFileError("EEPROM file " + path.string() + " " + what + "; it is kept as it is");
}

std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  return "is not a regular file";
}

// Signal 0 sends nothing and only tests for the process. EPERM means the process exists under
// another user, so it counts as alive; errno is read only when kill failed.
bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::optional<EepromImage> read_eeprom_file(const std::filesystem::path& path) {
  struct stat link_info{};
  // lstat does not follow links, so a dangling link is seen as present and refused below instead
  // of being treated as an absent file.
  if (::lstat(path.c_str(), &link_info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    refuse(path, std::string("cannot be examined: ") + std::strerror(errno));
  }
  // Non-blocking, so a FIFO in its place is opened (and refused) at once
  // instead of waiting for a writer.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT && S_ISLNK(link_info.st_mode)) refuse(path, "is a link to a file that does not exist");
    refuse(path, std::string("cannot be opened: ") + std::strerror(errno));
  }
  struct stat info{};
  if (::fstat(fd.get(), &info) != 0) refuse(path, std::string("cannot be examined: ") + std::strerror(errno));
  // fstat examines what was actually opened, so a name swapped after the lstat is still judged by
  // its real type.
  if (!S_ISREG(info.st_mode)) refuse(path, kind_of(info.st_mode));
  if (static_cast<std::size_t>(info.st_size) != kEepromFileSize)
    refuse(path, "is " + std::to_string(info.st_size) + " bytes long, not " + std::to_string(kEepromFileSize));

  std::array<uint8_t, kEepromFileSize + 1> bytes{};  // one more: a file that grew meanwhile shows
  std::size_t done = 0;
  // Reads until end of file or a full buffer. Example: a file that grew by one byte fills
  // kEepromFileSize+1 bytes and is refused below.
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) refuse(path, std::string("cannot be read: ") + std::strerror(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done != kEepromFileSize)
    refuse(path, "changed length while being read (" + std::to_string(done) + " bytes)");
  EepromImage image{};
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<uint16_t>(bytes[2 * i + 1] << 8 | bytes[2 * i]);
  return image;
}

bool write_eeprom_file(const std::filesystem::path& path, const EepromImage& image) {
  std::array<uint8_t, kEepromFileSize> bytes{};
  for (std::size_t i = 0; i < image.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(image[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(image[i] >> 8);
  }
  // A name of this process's own, so two writers never share a temporary.
  auto temporary = path;
  temporary += std::string(kTemporaryMark) + std::to_string(::getpid());
  // O_TRUNC clears any temporary left by an earlier run that had the same process id; 0600 limits
  // it to the owner.
  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write also counts as failure, so the loop cannot spin forever.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // On the disk before the rename: after a power loss the name never points
  // at an empty or partly written file.
  if (ok && ::fsync(fd.get()) != 0) ok = false;
  if (!fd.close()) ok = false;
  // The rename happens only if every write, the fsync and the close succeeded; otherwise the old
  // file at path stays as it was.
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) {
    // The rename itself is durable once the folder is.
    FileDescriptor folder(::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failed folder sync is ignored, and the write still reports success.
    if (folder.get() >= 0) ::fsync(folder.get());
    return true;
  }
  ::unlink(temporary.c_str());
  return false;
}

void remove_stale_eeprom_temporaries(const std::filesystem::path& path) {
  // A temporary reads as the file name, the mark and a process id, e.g. "name.tmp.1234".
  const std::string prefix = path.filename().string() + std::string(kTemporaryMark);
  std::error_code ec;
  // The error_code overload ends the loop silently when the folder cannot be listed.
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string_view digits = std::string_view(name).substr(prefix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // Only a positive decimal process id filling the whole remainder qualifies; "name.tmp.12x" is
    // left alone.
    if (error != std::errc{} || end != digits.data() + digits.size() || pid <= 0) continue;
    // This process's own id counts as stale, so this must not run alongside its own
    // write_eeprom_file on the same path.
    if (pid != ::getpid() && process_alive(pid)) continue;
    std::error_code ignored;
    std::filesystem::remove(entry.path(), ignored);
  }
}

}  // namespace fwemu
