/*
 * Formats window messages and service control codes as short text lines and appends them to a log
 * file. describe_message and describe_control build the text, and MessageLog::append writes it.
 * Each line goes out in one write to a descriptor opened with O_APPEND.
 */
#include "message_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kelc::companion {

std::string describe_message(UINT msg, WPARAM wparam, LPARAM lparam,
                             std::span<const uint8_t> copydata) {
  switch (msg) {
    case WM_COPYDATA: {
      // The library's notices are one 32-bit code.
      if (copydata.size() == sizeof(int32_t)) {
        int32_t code = 0;
        std::memcpy(&code, copydata.data(), sizeof code);
        return "copydata " + std::to_string(code);
      }
      // lparam is read as a COPYDATASTRUCT only for its dwData tag, and a null pointer gives tag
      // 0.
      const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      return "copydata tag " + std::to_string(copy != nullptr ? copy->dwData : 0) + ", " +
             std::to_string(copydata.size()) + " bytes";
    }
    case WM_COMMAND:
      return "command " + std::to_string(wparam) + " " + std::to_string(lparam);
    case WM_SHOWWINDOW:
      return "show " + std::to_string(wparam);
    case WM_DESTROY:
      return "destroy";
    case WM_CLOSE:
      return "close";
    default:
      return "message " + std::to_string(msg) + " " + std::to_string(wparam) + " " +
             std::to_string(lparam);
  }
}

std::string describe_control(DWORD control) { return "control " + std::to_string(control); }

MessageLog::MessageLog(const std::filesystem::path& file) {
  // O_APPEND places every write at the current end even when several processes share the file;
  // mode 0644 applies only when the file is created.
  fd_ = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot open " + file.native());
  }
}

MessageLog::~MessageLog() { ::close(fd_); }

bool MessageLog::append(std::string line) {
  line += '\n';
  for (;;) {
    const ssize_t written = ::write(fd_, line.data(), line.size());
    // A short write returns false and the rest is not sent, so a line is never split across two
    // writes.
    if (written == static_cast<ssize_t>(line.size())) return true;
    // Interrupted before writing anything, so the whole line is tried again.
    if (written < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace kelc::companion
