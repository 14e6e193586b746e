/*
 * Copies a file to standard output and, when following, keeps copying what is appended, woken by
 * inotify events on the file's folder. catch_up does the copying and keeps one open descriptor
 * with its inode and offset in a Position. It reopens the file when the name points to another
 * inode, starts over when the file shrank, and reads with pread from the saved offset to end of
 * file. print_file calls it once; follow_file calls it at start and after each batch of events
 * naming the file.
 */
#include "follow_file.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kelc::cli {

namespace fs = std::filesystem;

namespace {

// Where we are in the followed file: which inode and how far into it.
struct Position {
  int fd = -1;
  ino_t inode = 0;
  off_t offset = 0;
};

// Retries on EINTR and after short writes. A zero or failed write means standard output is gone,
// which ends following.
bool write_all(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Prints what is new since the last call; false when stdout is gone.
bool catch_up(const fs::path& file, Position& at) {
  struct stat by_name {};
  // A missing file resets the position and counts as success, so follow_file keeps waiting for it
  // to appear.
  if (::stat(file.c_str(), &by_name) != 0) {
    if (at.fd >= 0) ::close(at.fd);
    at = Position{};
    return true;
  }
  if (at.fd < 0 || by_name.st_ino != at.inode) {
    if (at.fd >= 0) ::close(at.fd);
    at = Position{::open(file.c_str(), O_RDONLY | O_CLOEXEC), by_name.st_ino, 0};
    // A failed open leaves fd at -1, so the next call tries again.
    if (at.fd < 0) return true;
  }
  struct stat open_file {};
  // A file now shorter than the offset was truncated. For example, offset 5000 with size 0
  // restarts printing at byte 0.
  if (::fstat(at.fd, &open_file) == 0 && open_file.st_size < at.offset) at.offset = 0;  // cleared
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::pread(at.fd, buffer, sizeof buffer, at.offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    if (!write_all(buffer, static_cast<size_t>(n))) return false;
    at.offset += n;
  }
}

}  // namespace

void print_file(const fs::path& file) {
  Position at;
  catch_up(file, at);
  if (at.fd >= 0) ::close(at.fd);
}

void follow_file(const fs::path& file) {
  const int watcher = ::inotify_init1(IN_CLOEXEC);
  if (watcher < 0) throw std::runtime_error(std::string("inotify: ") + std::strerror(errno));
  // The folder is watched, not the file: that also sees the file appear,
  // be replaced by a rename, or be removed.
  const fs::path folder = file.parent_path();
  if (::inotify_add_watch(watcher, folder.c_str(),
                          IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_CLOSE_WRITE) < 0) {
    const int error = errno;
    ::close(watcher);
    throw std::runtime_error("cannot watch " + folder.string() + ": " + std::strerror(error));
  }
  Position at;
  bool ok = catch_up(file, at);
  alignas(inotify_event) char events[4096];
  while (ok) {
    const ssize_t n = ::read(watcher, events, sizeof events);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bool ours = false;
    for (ssize_t i = 0; i < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + i);
      if (event->len > 0 && file.filename() == event->name) ours = true;
      // On queue overflow events were lost, so the file is read anyway. catch_up prints only what
      // lies past the offset.
      if (event->mask & IN_Q_OVERFLOW) ours = true;
      i += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    if (ours) ok = catch_up(file, at);
  }
  if (at.fd >= 0) ::close(at.fd);
  ::close(watcher);
}

}  // namespace kelc::cli
