// Beep: written to root/run/beep.log, where people and tests hear it.
#include <kelc/host.h>
#include <kelc/socket_access.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include <windows.h>

#include "c_boundary.h"

namespace {

constexpr DWORD kLowestFrequency = 37;
constexpr DWORD kHighestFrequency = 32767;

// One append per beep, so beeps of several processes never interleave.
bool log_beep(DWORD frequency, DWORD duration) {
  const std::filesystem::path log = kelc::run_dir() / "beep.log";
  std::error_code ec;
  kelc::create_folders(log.parent_path(), ec);
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string line = "beep " + std::to_string(frequency) + " " + std::to_string(duration) + "\n";
  ssize_t written;
  do {
    written = ::write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  ::close(fd);
  return written == static_cast<ssize_t>(line.size());
}

}  // namespace

extern "C" {

KELC_HOST_API BOOL WINAPI Beep(DWORD dwFreq, DWORD dwDuration) {
  return kelc::detail::guarded(FALSE, [&]() -> BOOL {
    if (dwFreq < kLowestFrequency || dwFreq > kHighestFrequency) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!log_beep(dwFreq, dwDuration)) {
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    // The caller waits while the sound plays.
    kelc::advance_ms(dwDuration);
    return TRUE;
  });
}

}  // extern "C"
