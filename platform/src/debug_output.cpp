// OutputDebugStringA: the machine's debugger output is root/run/debug.log,
// appended by every process; `kelc dbgview` follows it. Each process keeps
// the log open between calls (a trace per library call must cost no more
// than its one write) and opens it afresh when the root changes, and when
// the file was removed, which it looks for at most every 100 ms.
#include <kelc/host.h>
#include <kelc/socket_access.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <windows.h>

namespace {

std::atomic<bool> debug_to_stderr{false};

bool stderr_requested() {
  if (debug_to_stderr.load(std::memory_order_relaxed)) return true;
  const char* env = std::getenv("KELC_DEBUG_STDERR");
  return env != nullptr && std::strcmp(env, "1") == 0;
}

void write_all(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t written = ::write(fd, text, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += written;
    length -= static_cast<size_t>(written);
  }
}

int open_log(const std::filesystem::path& log) {
  return ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

int open_log_making_folders() {
  const std::filesystem::path log = kelc::debug_log_path();
  int fd = open_log(log);
  if (fd < 0 && errno == ENOENT) {
    std::error_code ec;
    kelc::create_folders(log.parent_path(), ec);
    fd = open_log(log);
  }
  return fd;
}

// The open log of this process and the root it belongs to. Trivially
// destructible, so a trace from another object's destructor at exit still
// finds it intact.
class OpenDebugLog {
 public:
  void append(const char* text, size_t length) {
    const std::lock_guard lock(mutex_);
    const char* root = std::getenv("KELC_ROOT");
    const std::string_view key = root != nullptr ? root : "";
    if (key.size() > root_.size()) {  // longer than any path: nothing to remember
      const int fd = open_log_making_folders();
      if (fd >= 0) {
        write_all(fd, text, length);
        ::close(fd);
      }
      return;
    }
    if (fd_ < 0 || key != std::string_view(root_.data(), root_length_) || removed_when_due()) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = open_log_making_folders();
      root_length_ = key.copy(root_.data(), root_.size());
    }
    // One write with O_APPEND: texts of concurrent writers never interleave.
    if (fd_ >= 0) write_all(fd_, text, length);
  }

 private:
  // A look costs a system call, as much as the trace's own write: once per
  // period is enough for a file someone removed by hand.
  bool removed_when_due() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);  // no system call
    const int64_t now_ms = int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
    if (now_ms < next_look_ms_) return false;
    next_look_ms_ = now_ms + kLookPeriodMs;
    struct stat st {};
    return ::fstat(fd_, &st) != 0 || st.st_nlink == 0;
  }

  static constexpr int64_t kLookPeriodMs = 100;

  std::mutex mutex_;
  int fd_ = -1;
  std::array<char, 4096> root_{};
  size_t root_length_ = 0;
  int64_t next_look_ms_ = 0;
};
static_assert(std::is_trivially_destructible_v<OpenDebugLog>);

OpenDebugLog debug_log;

}  // namespace

namespace kelc {

void set_debug_to_stderr(bool on) { debug_to_stderr.store(on, std::memory_order_relaxed); }

}  // namespace kelc

extern "C" {

KELC_HOST_API void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
  if (lpOutputString == nullptr) return;
  const size_t length = std::strlen(lpOutputString);
  if (length == 0) return;
  try {
    debug_log.append(lpOutputString, length);
  } catch (...) {
    // Debug output never fails its caller.
  }
  if (stderr_requested()) write_all(STDERR_FILENO, lpOutputString, length);
}

}  // extern "C"
