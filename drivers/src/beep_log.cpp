/*
 * Appends one beep line per call, opening the log anew each time. Returns false when the file
 * cannot be opened or the line is not written whole.
 */
#include "beep_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "unique_fd.h"

namespace nvtmgr {

bool log_beep(const std::filesystem::path& log, uint32_t frequency, uint32_t duration_ms) {
  UniqueFd fd(::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!fd) return false;
  const std::string line = "beep " + std::to_string(frequency) + " " + std::to_string(duration_ms) + "\n";
  return ::write(fd.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

}  // namespace nvtmgr
