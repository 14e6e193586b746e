// OutputDebugStringA: the machine's debugger output is root/run/debug.log,
// appended by every process; `kelc dbgview` follows it.
#include <kelc/host.h>
#include <kelc/socket_access.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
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
    const std::filesystem::path log = kelc::debug_log_path();
    int fd = open_log(log);
    if (fd < 0 && errno == ENOENT) {
      std::error_code ec;
      kelc::create_folders(log.parent_path(), ec);
      fd = open_log(log);
    }
    if (fd >= 0) {
      // One write with O_APPEND: texts of concurrent writers never interleave.
      write_all(fd, lpOutputString, length);
      ::close(fd);
    }
  } catch (...) {
    // Debug output never fails its caller.
  }
  if (stderr_requested()) write_all(STDERR_FILENO, lpOutputString, length);
}

}  // extern "C"
